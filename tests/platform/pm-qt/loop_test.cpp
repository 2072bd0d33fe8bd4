// WinGetMsg waits inside Qt's event loop and wakes for posts from another
// thread and for messages that Qt input queued.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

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

TEST_F(LoopTest, WinGetMsgWakesForAPostFromAnotherThread) {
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

TEST_F(LoopTest, WinGetMsgReturnsWhatQtInputQueued) {
  Watchdog guard(std::chrono::seconds(10));
  // While WinGetMsg waits, the user presses F3: the client posts WM_CLOSE.
  QTimer::singleShot(50, [this] { QTest::keyClick(FrameWidget(), Qt::Key_F3); });
  QMSG qmsg{};
  ASSERT_TRUE(WinGetMsg(hab_, &qmsg, 0, 0, 0));
  EXPECT_EQ(qmsg.msg, static_cast<ULONG>(WM_CLOSE));
  WinDispatchMsg(hab_, &qmsg);
  EXPECT_FALSE(WinGetMsg(hab_, &qmsg, 0, 0, 0)) << "WM_QUIT ends the loop";
}

TEST_F(LoopTest, QtKeepsDrawingWhileTheLoopWaits) {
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

}  // namespace
