// SPDX-License-Identifier: GPL-2.0-or-later
// WinGetMsg waits inside Qt's event loop and wakes for posts from another
// thread and for messages that Qt input queued.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "tests/platform/pm-qt/qt_fixture.h"

namespace {

// Ends the process when a wait never returns, so a hang fails the test.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> hold(mutex_);
          if (!done_cv_.wait_for(hold, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: the loop did not return\n");
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

using LoopTest = QtDisplayTest;

// Records the text a line edit showed at each of its paints.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QLineEdit *edit) : edit_(edit) { edit->installEventFilter(this); }
  std::vector<std::string> painted;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == edit_ && event->type() == QEvent::Paint) painted.push_back(edit_->text().toStdString());
    return false;
  }

 private:
  QLineEdit *edit_;
};

// Runs step every few milliseconds from Qt's loop until it returns true.
void Until(std::function<bool()> step) {
  auto *timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    if (step()) timer->deleteLater();
  });
  timer->start(5);
}

TEST_F(LoopTest, win_get_msg_wakes_for_a_post_from_another_thread) {
  Watchdog guard(std::chrono::seconds(10));
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WinPostMsg(client_, WM_USER + 1, 7, 0);
  });
  QMSG qmsg{};
  ASSERT_TRUE(WinGetMsg(hab_, &qmsg, 0, 0, 0));
  poster.join();
  EXPECT_EQ(qmsg.msg, static_cast<ULONG>(WM_USER + 1));
  EXPECT_EQ(qmsg.mp1, 7);
}

TEST_F(LoopTest, win_get_msg_returns_what_qt_input_queued) {
  Watchdog guard(std::chrono::seconds(10));
  // While WinGetMsg waits, the user presses F3: the client posts WM_CLOSE.
  QTimer::singleShot(50, [this] { QTest::keyClick(FrameWidget(), Qt::Key_F3); });
  QMSG qmsg{};
  ASSERT_TRUE(WinGetMsg(hab_, &qmsg, 0, 0, 0));
  EXPECT_EQ(qmsg.msg, static_cast<ULONG>(WM_CLOSE));
  WinDispatchMsg(hab_, &qmsg);
  EXPECT_FALSE(WinGetMsg(hab_, &qmsg, 0, 0, 0)) << "WM_QUIT ends the loop";
}

TEST_F(LoopTest, qt_keeps_drawing_while_the_loop_waits) {
  Watchdog guard(std::chrono::seconds(10));
  // A timer of Qt's fires during the wait: Qt's loop runs inside WinGetMsg.
  bool fired = false;
  QTimer::singleShot(30, [&] {
    fired = true;
    WinPostMsg(client_, WM_USER + 2, 0, 0);
  });
  QMSG qmsg{};
  ASSERT_TRUE(WinGetMsg(hab_, &qmsg, 0, 0, 0));
  EXPECT_TRUE(fired);
  EXPECT_EQ(qmsg.msg, static_cast<ULONG>(WM_USER + 2));
}

// While the program waits on the network on the UI thread, the window
// paints (what changed just before first), input to it is not acted on, and
// what Qt would tell the window system meanwhile (a close) comes after.
TEST_F(LoopTest, busy_wait_paints_and_drops_input_until_the_descriptor_is_ready) {
  Watchdog guard(std::chrono::seconds(20));
  TurnTo(kLogPage);
  ClickOn(ItemWidget(kLogPage, kBack));
  const HWND focus = WinQueryFocus(HWND_DESKTOP);
  auto *name = ItemAs<QLineEdit>(kLogPage, kName);
  ASSERT_NE(name, nullptr);
  PaintRecorder recorder(name);
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(fd, 0);

  WinSetWindowText(Item(kLogPage, kName), "Wait");
  Log().clear();
  bool painted_before = false, cursor_shown = false;
  std::vector<Msg> log_during;
  int step = 0;
  QTimer::singleShot(0, [&] {
    painted_before = !recorder.painted.empty() && recorder.painted.back() == "Wait";
    cursor_shown =
        QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    // The user presses Update twice, types a mnemonic, clicks a field and
    // types into it; the window is asked to paint again.
    QTest::mouseClick(ItemWidget(kLogPage, kUpdate), Qt::LeftButton);
    QTest::mouseClick(ItemWidget(kLogPage, kUpdate), Qt::LeftButton);
    QTest::keyClick(FrameWidget(), Qt::Key_U, Qt::AltModifier);
    QTest::mouseClick(ItemWidget(kLogPage, kLogbook), Qt::LeftButton);
    QTest::keyClicks(name, "typed");
    recorder.painted.clear();
    name->update();
    Until([&] {
      if (recorder.painted.empty()) return false;
      log_during = Log();
      ++step;
      // A key pressed as the wait ends, which Qt takes only afterwards.
      QCoreApplication::postEvent(FrameWidget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_U, Qt::AltModifier, "u"));
      const std::uint64_t one = 1;
      EXPECT_EQ(::write(fd, &one, sizeof one), 8);
      return true;
    });
  });
  pollfd wait{fd, POLLIN, 0};
  EXPECT_EQ(WinBusyWait(&wait, 1, 10000), 1);
  EXPECT_EQ(step, 1);
  EXPECT_TRUE(painted_before) << "the change made before the wait was not drawn first";
  EXPECT_TRUE(cursor_shown);
  EXPECT_EQ(log_during, std::vector<Msg>{}) << "input reached the procedures during the wait";
  EXPECT_FALSE(Pump()) << "input made during the wait was acted on afterwards";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
  EXPECT_EQ(Log(), std::vector<Msg>{}) << "nothing afterwards: no Update, no mnemonic";
  char shown[32] = "";
  WinQueryWindowText(Item(kLogPage, kName), sizeof shown, shown);
  EXPECT_STREQ(shown, "Wait");
  EXPECT_EQ(name->text().toStdString(), "Wait") << "typing during the wait reached the field";
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), focus);
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf(focus)) << "Qt's focus came back to the window system's";
  ::close(fd);
}

// What is safe during the wait is acted on at once: the frame's own state
// (minimised and restored, it stays as the user left it), a tab picked, a
// close; none of it comes again after the wait.
TEST_F(LoopTest, busy_wait_acts_at_once_on_the_frames_state_tabs_and_close) {
  Watchdog guard(std::chrono::seconds(20));
  TurnTo(kAccountPage);
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(fd, 0);
  Log().clear();
  std::vector<Msg> log_during;
  ULONG state_minimised = 0, state_restored = 0xFFFF;
  HWND top_during = 0;
  auto frame_state = [this] {
    SWP swp{};
    WinQueryWindowPos(frame_, &swp);
    return swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_HIDE);
  };
  int phase = 0;
  Until([&] {
    switch (phase) {
      case 0:
        FrameWidget()->showMinimized();
        phase = 1;
        return false;
      case 1:
        if ((state_minimised = frame_state()) != SWP_MINIMIZE) return false;
        // A window manager iconifies it in its own time; restored before
        // that, the window would end up minimised by the manager.
        if (std::getenv("KIVRO_WINDOW_MANAGER") != nullptr && FrameWidget()->isActiveWindow()) return false;
        FrameWidget()->showNormal();
        phase = 2;
        return false;
      case 2: {
        if ((state_restored = frame_state()) != 0) return false;
        // The Log page's tab, clicked.
        auto *tabs = FrameWidget()->findChild<QTabBar *>();
        if (tabs == nullptr) return true;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        const ULONG top = ULONGFROMMP(WinSendMsg(notebook_, BKM_QUERYPAGEID, 0, MPFROM2SHORT(BKA_TOP, 0)));
        top_during = HWNDFROMMP(WinSendMsg(notebook_, BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(top), 0));
        FrameWidget()->close();
        log_during = Log();
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(fd, &one, sizeof one), 8);
        return true;
      }
    }
    return true;
  });
  pollfd wait{fd, POLLIN, 0};
  EXPECT_EQ(WinBusyWait(&wait, 1, 10000), 1);
  EXPECT_EQ(state_minimised, ULONG{SWP_MINIMIZE});
  EXPECT_EQ(state_restored, 0u);
  EXPECT_EQ(top_during, Page(kLogPage)) << "the tab did not turn the page during the wait";
  const Msg close{client_, WM_CLOSE, 0, 0};
  EXPECT_NE(std::find(log_during.begin(), log_during.end(), close), log_during.end())
      << "the close waited for the end of the wait";
  Log().clear();
  EXPECT_TRUE(Pump()) << "the close's quit";
  EXPECT_EQ(Log(), std::vector<Msg>{}) << "the wait's input came again afterwards";
  EXPECT_EQ(frame_state(), 0u) << "the frame did not stay as the user left it";
  EXPECT_FALSE(FrameWidget()->windowState() & Qt::WindowMinimized);
  ::close(fd);
}

TEST_F(LoopTest, busy_wait_times_out_and_leaves_posts_queued) {
  Watchdog guard(std::chrono::seconds(20));
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(fd, 0);
  WinPostMsg(client_, WM_USER + 3, 0, 0);
  const auto start = std::chrono::steady_clock::now();
  pollfd wait{fd, POLLIN, 0};
  EXPECT_EQ(WinBusyWait(&wait, 1, 100), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
  EXPECT_EQ(Log(), std::vector<Msg>{}) << "a post was dispatched during the wait";
  Pump();
  const std::vector<Msg> after = {{client_, WM_USER + 3, 0, 0}};
  EXPECT_EQ(Log(), after);
  ::close(fd);
}

// A wait on several descriptors ends for any of them, as poll does (the
// network's waits also watch the program's close, so a close during a
// manual update is not held up).
TEST_F(LoopTest, busy_wait_ends_for_any_of_its_descriptors) {
  Watchdog guard(std::chrono::seconds(20));
  const int socket_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const int closing_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(socket_fd, 0);
  ASSERT_GE(closing_fd, 0);
  QTimer::singleShot(20, [closing_fd] {
    const std::uint64_t one = 1;
    EXPECT_EQ(::write(closing_fd, &one, sizeof one), 8);
  });
  pollfd fds[2] = {{socket_fd, POLLIN, 0}, {closing_fd, POLLIN, 0}};
  EXPECT_EQ(WinBusyWait(fds, 2, 10000), 1);
  EXPECT_EQ(fds[0].revents, 0);
  EXPECT_TRUE(fds[1].revents & POLLIN);
  ::close(socket_fd);
  ::close(closing_fd);
}

// On a real X server a window taken off the screen and brought back while
// the program waits on the network is drawn again at once, not left black
// until the answer: the server shows what it showed before. Hidden and shown
// again everywhere; minimised and restored where a window manager runs.
struct OffScreenCase {
  const char *name;
  bool needs_window_manager;
  void (*away)(QWidget *);
  void (*back)(QWidget *);
  bool (*is_away)(QWidget *);
};

class BusyRedraw : public QtDisplayTest, public ::testing::WithParamInterface<OffScreenCase> {};

TEST_P(BusyRedraw, a_window_brought_back_during_the_wait_is_drawn_again) {
  const OffScreenCase &c = GetParam();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
  if (c.needs_window_manager && std::getenv("KIVRO_WINDOW_MANAGER") == nullptr) {
    GTEST_SKIP() << "needs a window manager";
  }
  Watchdog guard(std::chrono::seconds(30));
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(fd, 0);
  QWidget *frame = FrameWidget();
  auto grab = [frame] { return frame->screen()->grabWindow(frame->winId()).toImage(); };
  // The share of pixels that match what the server showed before.
  auto same_share = [](const QImage &a, const QImage &b) {
    if (a.isNull() || a.size() != b.size()) return 0.0;
    int same = 0, all = 0;
    for (int y = 0; y < a.height(); y += 4) {
      for (int x = 0; x < a.width(); x += 4) {
        ++all;
        same += a.pixel(x, y) == b.pixel(x, y);
      }
    }
    return all > 0 ? static_cast<double>(same) / all : 0.0;
  };
  const QImage before = grab();
  ASSERT_FALSE(before.isNull());
  double share_after = 0;
  int phase = 0;
  auto *timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [&] {
    switch (phase) {
      case 0:
        c.away(frame);
        phase = 1;
        break;
      case 1:
        if (!c.is_away(frame)) break;
        c.back(frame);  // the server asks for a redraw
        phase = 2;
        break;
      case 2:
        if (c.is_away(frame) || !QTest::qWaitForWindowExposed(frame, 5000)) break;
        share_after = same_share(before, grab());
        if (share_after < 0.9) break;  // until it is drawn, or the guard ends the wait
        phase = 3;
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(fd, &one, sizeof one), 8);
        break;
    }
  });
  timer->start(10);
  pollfd wait{fd, POLLIN, 0};
  EXPECT_EQ(WinBusyWait(&wait, 1, 15000), 1) << "the window was not drawn again while the program waited";
  timer->stop();
  delete timer;
  EXPECT_EQ(phase, 3);
  EXPECT_GE(share_after, 0.9);
  ::close(fd);
}

const OffScreenCase kOffScreen[] = {
    {"hidden", false, [](QWidget *w) { w->hide(); }, [](QWidget *w) { w->show(); },
     [](QWidget *w) { return !w->isVisible(); }},
    {"minimised", true, [](QWidget *w) { w->showMinimized(); }, [](QWidget *w) { w->showNormal(); },
     [](QWidget *w) { return (w->windowState() & Qt::WindowMinimized) != 0 && !w->isActiveWindow(); }},
};

INSTANTIATE_TEST_SUITE_P(LoopTest, BusyRedraw, ::testing::ValuesIn(kOffScreen),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace
