// SPDX-License-Identifier: GPL-2.0-or-later
// The real main window through the Qt display: each page with sample content,
// in English and in German, saved as a screenshot and checked as a careful
// user would look at it. Nothing overlaps or leaves its page, in the window
// system's state and in what Qt draws; texts fit their controls; the tabs are
// on top and the page's own buttons sit in the button area at the bottom.
//
// The window system loads kivro-pm-qt.so itself (QT_QPA_PLATFORM is set), from
// beside this executable. One language per process: the window system and
// Qt's application live once per process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "platform/base/text_copy.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_query.h"
#include "state/client_state.h"
#include "state/state_lock.h"
#include "state/update_result.h"
#include "tests/support/fake_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"
#include "tests/ui/ui_fixture.h"

namespace {

struct PageCase {
  ULONG page;
  const char *file;  // the screenshot's name without language and extension
};
constexpr PageCase kPages[] = {
    {kUserPage, "page-user"},
    {kHostPage, "page-host"},
    {kStatusPage, "page-status"},
    {kServicePage, "page-service"},
};

struct LanguageCase {
  const char *name;     // "en", "de", ...: the screenshots' suffix and the test's name
  const char *profile;  // key=value lines added to the sample profile
  std::vector<std::string> tabs;
  // The notebook buttons of each page, in the order of kPages, as Qt shows them.
  std::vector<std::vector<std::string>> buttons;
  const char *active;              // the state word after a success
  std::vector<std::string> tray;   // the tray menu's items
  const char *qt_undo;             // Qt's own text for Undo in a field's context menu
  const char *font_dpi = nullptr;  // the font's resolution, when not Qt's own
  const char *scale = nullptr;     // the screen's scale factor, when not 1
};

const LanguageCase kLanguages[] = {
    {"en",
     "",
     {"User Info", "Host Info", "Status Info", "Service Info"},
     {{"&Cancel", "&Next >", "&Help"},
      {"<&Back", "&Next >", "&Help"},
      {"<&Back", "&Help", "&Update"},
      {"<&Back", "&Help"}},
     "Active",
     {"Open", "Close"},
     "&Undo"},
    {"de",
     "iCountry=49\n",
     {"Benutzer", "Rechner", "Status", "Dienst"},
     {{"&Beenden", "&Weiter >", "&Hilfe"},
      {"<&Zurück", "&Weiter >", "&Hilfe"},
      {"<&Zurück", "&Hilfe", "&Senden"},
      {"<&Zurück", "&Hilfe"}},
     "Aktiv",
     {"\xC3\x96"
      "ffnen",
      "Schlie\xC3\x9F"
      "en"},
     "&R\xC3\xBC"
     "ckg\xC3\xA4"
     "ngig"},
    // A small desktop font: rows that the template spaces closely still
    // stand apart.
    {"en_small_font",
     "",
     {"User Info", "Host Info", "Status Info", "Service Info"},
     {{"&Cancel", "&Next >", "&Help"},
      {"<&Back", "&Next >", "&Help"},
      {"<&Back", "&Help", "&Update"},
      {"<&Back", "&Help"}},
     "Active",
     {"Open", "Close"},
     "&Undo",
     "76"},
    // A screen at twice the density, in both languages.
    {"en_2x",
     "",
     {"User Info", "Host Info", "Status Info", "Service Info"},
     {{"&Cancel", "&Next >", "&Help"},
      {"<&Back", "&Next >", "&Help"},
      {"<&Back", "&Help", "&Update"},
      {"<&Back", "&Help"}},
     "Active",
     {"Open", "Close"},
     "&Undo",
     nullptr,
     "2"},
    {"de_2x",
     "iCountry=49\n",
     {"Benutzer", "Rechner", "Status", "Dienst"},
     {{"&Beenden", "&Weiter >", "&Hilfe"},
      {"<&Zur\xC3\xBC"
       "ck",
       "&Weiter >", "&Hilfe"},
      {"<&Zur\xC3\xBC"
       "ck",
       "&Hilfe", "&Senden"},
      {"<&Zur\xC3\xBC"
       "ck",
       "&Hilfe"}},
     "Aktiv",
     {"\xC3\x96"
      "ffnen",
      "Schlie\xC3\x9F"
      "en"},
     "&R\xC3\xBC"
     "ckg\xC3\xA4"
     "ngig",
     nullptr,
     "2"},
};

// The names a screen reader announces, in English, per page of kPages.
const std::vector<std::pair<ULONG, const char *>> kAccessibleNames[] = {
    {{kLoginField, "Login:"},
     {kPasswordField, "Password:"},
     {kHostnameField, "Host:"},
     {kDomainField, "Domain:"},
     {kGroupField, "Group:"}},
    {{kProxyField, "Proxy:"},
     {kNatField, "NAT:"},
     {kLocalField, "Local:"},
     {kDeviceList, "Local:"},
     {kIntervalSpin, "Repeat all minutes"}},
    {{kNameField, "Host:"}, {kAddressField, "at Address:"}, {kStateField, "has State:"}, {kLogbook, "Logbook"}},
    {{kProviderList, "Provider:"},
     {kServerField, "Server:"},
     {kPathField, "Path:"},
     {kCheckIpField, "Check-ip page:"},
     {kIpv6List, "IP version:"}},
};

std::string Describe(const QRect &r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

std::string Name(const QWidget *w) {
  return w->objectName().toStdString() + " (" + w->property("kivro_kind").toString().toStdString() + ")";
}

bool IsGroupBox(const QWidget *w) { return w->property("kivro_kind").toString() == "groupbox"; }

// Dialog units become pixels edge by edge, each rounded on its own:
// rectangles that touch in a template may share one pixel row.
bool Overlap(const QRect &a, const QRect &b) {
  const QRect both = a.intersected(b);
  return !both.isEmpty() && both.width() > 1 && both.height() > 1;
}

// A window-system rectangle (origin bottom left) in the page's top-left terms.
QRect CoreRect(const WindowInfo &w, LONG page_cy) {
  return QRect(static_cast<int>(w.x), static_cast<int>(page_cy - w.y - w.cy), static_cast<int>(w.cx),
               static_cast<int>(w.cy));
}

// Where an entry field draws its text, as QLineEdit computes it.
QRect LineEditTextArea(const QLineEdit *edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->contentsRect();
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  if (edit->isReadOnly()) option.state |= QStyle::State_ReadOnly;
  option.features = QStyleOptionFrame::None;
  QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  area = area.marginsRemoved(edit->textMargins());
  constexpr int kLineEditHorizontalMargin = 2;  // QLineEdit's own, around its text
  return area.adjusted(kLineEditHorizontalMargin, 0, -kLineEditHorizontalMargin, 0);
}

class PageScreenshots : public UiTest, public ::testing::WithParamInterface<LanguageCase> {
 protected:
  /// Starts the program's window as start-up does, with the display the
  /// window system chooses itself, and waits until Qt shows it.
  /// more: key=value lines added to the sample profile.
  void StartShown(const std::string &more = "") {
    const std::string profile =
        DefaultProfile(std::string("Login=alice.miller\nPassword=s3cret-pass\nHostname=home-office\n"
                                   "Domain=dyn.example.test\nDaemon=Y\nInterval=3\n") +
                       GetParam().profile + extra_profile_ + more);
    {
      std::FILE *f = std::fopen(profile_path_.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs(profile.c_str(), f);
      std::fclose(f);
    }
    if (GetParam().font_dpi != nullptr) setenv("QT_FONT_DPI", GetParam().font_dpi, 1);
    if (GetParam().scale != nullptr) setenv("QT_SCALE_FACTOR", GetParam().scale, 1);
    char help_library[40];
    PrepareClientState(help_library);
    hmq_ = StartWindowSystem();
    ASSERT_NE(hmq_, 0u);
    ASSERT_TRUE(WinQueryDisplayActive()) << "the window system did not load the Qt display";
    ASSERT_NE(qApp, nullptr);
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    frame_ = CreateMainWindow(StartMode::kNormal, help_library);
    ASSERT_NE(frame_, 0u);
    started_ = true;
    for (const PageCase &p : kPages) ASSERT_NE(Page(p.page), 0u) << "page " << p.page;
    QtPump();
    ASSERT_NE(FrameWidget(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FrameWidget(), 5000));
    QtPump();
  }

  /// Runs Qt's events and the posted messages until both are quiet.
  void QtPump(std::chrono::milliseconds guard = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    int quiet_rounds = 0;
    while (quiet_rounds < 3) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "Qt events and posted messages did not quieten in time";
        return;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      bool dispatched = false;
      QMSG qmsg{};
      while (WinPeekMsg(ClientState.hab, &qmsg, 0, 0, 0, PM_REMOVE)) {
        dispatched = true;
        ASSERT_NE(qmsg.msg, static_cast<ULONG>(WM_QUIT)) << "the program ended";
        WinDispatchMsg(ClientState.hab, &qmsg);
      }
      quiet_rounds = dispatched ? 0 : quiet_rounds + 1;
    }
  }

  /// Sample content as the worker would bring it: three detected addresses
  /// and a few results in the logbook, the last a success.
  void FillSampleContent() {
    {
      StateLockGuard hold;
      CopyText(ClientState.ProxyAddress, "203.0.113.254");
      CopyText(ClientState.NatAddress, "198.51.100.123");
      CopyText(ClientState.LocalAddress, "127.0.0.1");
      CopyText(ClientState.CurrentAddress, "198.51.100.123");
    }
    ASSERT_TRUE(WinPostMsg(ClientState.hwndHostPage, WM_USER, 0, 0));
    ASSERT_TRUE(WinPostMsg(ClientState.hwndStatusPage, WM_USER, 0, 0));
    for (UpdateResult result : {ResultConnectTimedOut, StatusBadPassword, StatusSet, StatusAlreadySet}) {
      ASSERT_TRUE(WinPostMsg(ClientState.hwndStatusPage, WM_USER, MPFROMLONG(1), static_cast<MPARAM>(result)));
    }
    QtPump();
  }

  QWidget *WidgetOf(HWND hwnd) const {
    if (hwnd == 0) return nullptr;
    for (QWidget *w : QApplication::allWidgets()) {
      const QVariant v = w->property("kivro_hwnd");
      if (v.isValid() && v.toUInt() == hwnd && w->objectName().startsWith("kivro-")) return w;
    }
    return nullptr;
  }
  QWidget *FrameWidget() const { return WidgetOf(frame_); }
  QWidget *NotebookWidget() const { return WidgetOf(ClientState.hwndNotebook); }
  QTabWidget *Tabs() const { return NotebookWidget()->findChild<QTabWidget *>(); }
  QWidget *ButtonArea() const { return NotebookWidget()->findChild<QWidget *>("kivro-button-area"); }

  void TurnTo(ULONG page) {
    PickTab(page);
    QtPump();
  }

  /// The page's controls in the window system: inside the page, and no two
  /// overlapping, except a group box around the controls it frames.
  void ExpectCoreLayoutWhole(ULONG page) {
    SCOPED_TRACE("window system");
    WindowInfo page_info{};
    ASSERT_TRUE(QueryWindowInfo(Page(page), &page_info));
    const QRect page_rect(0, 0, static_cast<int>(page_info.cx), static_cast<int>(page_info.cy));
    // A drop-down list's rectangle holds its opened list: what stands on the
    // page is its closed part, one row at the top.
    const int row = QFontMetrics(QApplication::font()).height();
    struct Control {
      WindowInfo info;
      QRect rect;
    };
    std::vector<Control> controls;
    for (HWND child : QueryChildren(Page(page))) {
      WindowInfo info{};
      ASSERT_TRUE(QueryWindowInfo(child, &info));
      if (info.kind == WindowKind::kPushButton && (info.style & BS_NOTEBOOKBUTTON)) continue;
      if (!info.visible) continue;
      QRect rect = CoreRect(info, page_info.cy);
      if (info.kind == WindowKind::kComboBox) rect.setHeight(std::min(rect.height(), row));
      EXPECT_TRUE(page_rect.contains(rect))
          << "control " << info.id << " at " << Describe(rect) << " leaves the page " << Describe(page_rect);
      controls.push_back({info, rect});
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
      for (std::size_t k = i + 1; k < controls.size(); ++k) {
        const Control &a = controls[i], &b = controls[k];
        if (a.info.kind == WindowKind::kGroupBox && a.rect.contains(b.rect)) continue;
        if (b.info.kind == WindowKind::kGroupBox && b.rect.contains(a.rect)) continue;
        EXPECT_FALSE(Overlap(a.rect, b.rect))
            << "controls " << a.info.id << " (child " << i << ") and " << b.info.id << " (child " << k
            << ") overlap: " << Describe(a.rect) << " and " << Describe(b.rect);
      }
    }
  }

  /// What Qt draws of the page: every control inside the page area that the
  /// notebook shows, none overlapping another or the title of a group box it
  /// stands in, none lower or narrower than its text needs.
  void ExpectDrawnLayoutWhole(ULONG page) {
    SCOPED_TRACE("display");
    QWidget *page_widget = WidgetOf(Page(page));
    ASSERT_NE(page_widget, nullptr);
    ASSERT_TRUE(page_widget->isVisible());
    QWidget *shown_area = Tabs()->currentWidget();
    ASSERT_NE(shown_area, nullptr);
    std::vector<QWidget *> controls;
    for (QObject *child : page_widget->children()) {
      auto *w = qobject_cast<QWidget *>(child);
      if (w == nullptr || !w->isVisible() || !w->objectName().startsWith("kivro-")) continue;
      const QRect in_area(w->mapTo(shown_area, QPoint(0, 0)), w->size());
      EXPECT_TRUE(shown_area->rect().contains(in_area))
          << Name(w) << " at " << Describe(in_area) << " is cut off by the page area " << Describe(shown_area->rect());
      controls.push_back(w);
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
      QWidget *a = controls[i];
      for (std::size_t k = i + 1; k < controls.size(); ++k) {
        QWidget *b = controls[k];
        if (IsGroupBox(a) != IsGroupBox(b)) {
          QWidget *box = IsGroupBox(a) ? a : b;
          QWidget *inner = IsGroupBox(a) ? b : a;
          if (box->geometry().contains(inner->geometry())) {
            const QRect title(box->x(), box->y(), box->width(), box->fontMetrics().height());
            EXPECT_FALSE(Overlap(title, inner->geometry()))
                << Name(inner) << " at " << Describe(inner->geometry()) << " covers the title of group box "
                << Name(box) << " at " << Describe(box->geometry());
            continue;
          }
        }
        EXPECT_FALSE(Overlap(a->geometry(), b->geometry()))
            << Name(a) << " overlaps " << Name(b) << ": " << Describe(a->geometry()) << " and "
            << Describe(b->geometry());
      }
      ExpectTextFits(a);
    }
  }

  void ExpectTextFits(QWidget *w) {
    const QFontMetrics metrics = w->fontMetrics();
    if (IsGroupBox(w)) return;  // its title is checked against its frame below
    const QSize hint = w->sizeHint();
    const QSize least = w->minimumSizeHint().isValid() ? w->minimumSizeHint() : QSize(0, 0);
    EXPECT_GE(w->height(), std::min(least.height(), hint.height())) << Name(w) << " is clipped in height";
    if (qobject_cast<QLabel *>(w) != nullptr || qobject_cast<QAbstractButton *>(w) != nullptr) {
      EXPECT_GE(w->width(), hint.width()) << Name(w) << " cuts its text";
    } else if (auto *edit = qobject_cast<QLineEdit *>(w); edit != nullptr && edit->echoMode() == QLineEdit::Normal) {
      EXPECT_LE(metrics.horizontalAdvance(edit->text()), LineEditTextArea(edit).width())
          << Name(w) << " shows \"" << edit->text().toStdString() << "\" only in part";
    }
  }

  /// The group boxes' titles fit inside their frames.
  void ExpectGroupTitlesFit(ULONG page) {
    for (HWND child : QueryChildren(Page(page))) {
      WindowInfo info{};
      if (!QueryWindowInfo(child, &info) || info.kind != WindowKind::kGroupBox) continue;
      QWidget *box = WidgetOf(child);
      ASSERT_NE(box, nullptr);
      const QString title = QString::fromStdString(Text(child)).remove('~');
      const int pad = box->fontMetrics().averageCharWidth() / 2 + 1;
      EXPECT_LE(box->fontMetrics().horizontalAdvance(title), box->width() - 6 * pad)
          << "group box title \"" << title.toStdString() << "\" is cut";
    }
  }

  /// Tabs on top of the page area, with their whole texts; the button area
  /// at the notebook's bottom, below the page, holding exactly this page's
  /// buttons side by side, each with its whole text.
  void ExpectNotebookWhole(std::size_t index) {
    SCOPED_TRACE("notebook");
    const LanguageCase &language = GetParam();
    QWidget *notebook = NotebookWidget();
    QTabWidget *tabs = Tabs();
    ASSERT_NE(tabs, nullptr);
    QTabBar *bar = tabs->tabBar();
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::North);
    EXPECT_EQ(tabs->currentIndex(), static_cast<int>(index));
    ASSERT_EQ(tabs->count(), static_cast<int>(language.tabs.size()));
    const QRect bar_rect(bar->mapTo(notebook, QPoint(0, 0)), bar->size());
    const QRect page_rect(tabs->currentWidget()->mapTo(notebook, QPoint(0, 0)), tabs->currentWidget()->size());
    EXPECT_LE(bar_rect.bottom(), page_rect.top()) << "the tabs are not above the page";
    for (int i = 0; i < tabs->count(); ++i) {
      EXPECT_EQ(tabs->tabText(i).toStdString(), language.tabs[static_cast<std::size_t>(i)]);
      EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(tabs->tabText(i)))
          << "tab " << i << " cuts its text";
    }

    QWidget *area = ButtonArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->geometry().bottom(), notebook->rect().bottom()) << "the button area is not at the bottom";
    EXPECT_LE(page_rect.bottom(), area->geometry().top()) << "the page reaches into the button area";
    std::vector<QPushButton *> shown;
    for (QPushButton *b : area->findChildren<QPushButton *>()) {
      if (b->isVisible()) shown.push_back(b);
    }
    std::sort(shown.begin(), shown.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    std::vector<std::string> texts;
    for (QPushButton *b : shown) texts.push_back(b->text().toStdString());
    EXPECT_EQ(texts, language.buttons[index]);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_TRUE(area->rect().contains(shown[i]->geometry())) << texts[i] << " leaves the button area";
      EXPECT_GE(shown[i]->width(), shown[i]->sizeHint().width()) << texts[i] << " cuts its text";
      EXPECT_GE(shown[i]->height(), shown[i]->sizeHint().height()) << texts[i] << " is clipped in height";
      if (i > 0) {
        EXPECT_FALSE(Overlap(shown[i - 1]->geometry(), shown[i]->geometry())) << texts[i];
      }
    }
    EXPECT_LE(notebook->mapTo(FrameWidget(), notebook->rect().bottomRight()).y(), FrameWidget()->rect().bottom());
    EXPECT_LE(notebook->mapTo(FrameWidget(), notebook->rect().bottomRight()).x(), FrameWidget()->rect().right());
  }

  /// A larger window grows the page with it: the logbook takes the extra
  /// width and height, every other control keeps its place; back at its
  /// size, the window shows the pages as before.
  void ExpectLogbookTakesTheRoom() {
    const LanguageCase &language = GetParam();
    auto places = [this](ULONG page) {
      std::vector<QRect> rects;
      // The page's own controls; the buttons stand in the button area, the
      // right-hand ones at its right end.
      for (HWND child : QueryChildren(Page(page))) {
        QWidget *w = WidgetOf(child);
        WindowInfo info{};
        if (!QueryWindowInfo(child, &info) || (info.style & BS_NOTEBOOKBUTTON) != 0) continue;
        if (w != nullptr && w->isVisible() && child != Item(kStatusPage, kLogbook)) rects.push_back(w->geometry());
      }
      return rects;
    };
    std::vector<std::vector<QRect>> before;
    for (const PageCase &p : kPages) {
      TurnTo(p.page);
      before.push_back(places(p.page));
    }
    QWidget *logbook = WidgetOf(Item(kStatusPage, kLogbook));
    ASSERT_NE(logbook, nullptr);
    const QSize natural = logbook->size();
    const QSize normal = FrameWidget()->size();

    struct Step {
      const char *name;
      std::function<void()> act;
    } steps[] = {
        {"resized", [this, normal] { FrameWidget()->resize(normal + QSize(240, 180)); }},
        {"maximised", [this] { FrameWidget()->showMaximized(); }},
    };
    const QSize screen = FrameWidget()->screen()->availableSize();
    for (const Step &step : steps) {
      SCOPED_TRACE(step.name);
      // The test screen at twice the density is smaller than the window.
      if (std::string(step.name) == "maximised" &&
          (screen.width() <= normal.width() || screen.height() <= normal.height())) {
        continue;
      }
      step.act();
      QtPump();
      const QSize grown = FrameWidget()->size() - normal;
      ASSERT_GT(grown.width(), 0);
      ASSERT_GT(grown.height(), 0);
      for (std::size_t i = 0; i < std::size(kPages); ++i) {
        const PageCase &p = kPages[i];
        TurnTo(p.page);
        EXPECT_EQ(places(p.page), before[i]) << p.file << ": a control moved or changed its size";
        ExpectDrawnLayoutWhole(p.page);
        ExpectNotebookWhole(i);
        SaveScreenshot(std::string(p.file) + "-" + language.name + "-" + step.name);
      }
      EXPECT_EQ(logbook->size(), natural + grown) << "the logbook did not take the room";
    }
    FrameWidget()->showNormal();
    QtPump();
    FrameWidget()->resize(normal);
    QtPump();
    // The Service page, the last, is on top: the logbook is seen again on
    // its own page.
    TurnTo(kStatusPage);
    EXPECT_EQ(logbook->size(), natural);
  }

  /// Every field, list, spin button and the logbook has a name from the
  /// text that labels it; a static text label is also its labelled-by
  /// relation; group boxes carry their titles.
  void ExpectAccessibleNames(ULONG page, const std::vector<std::pair<ULONG, const char *>> &english) {
    SCOPED_TRACE("accessibility");
    for (HWND child : QueryChildren(Page(page))) {
      WindowInfo info{};
      ASSERT_TRUE(QueryWindowInfo(child, &info));
      QWidget *w = WidgetOf(child);
      QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
      ASSERT_NE(a, nullptr) << Name(w);
      const bool field = info.kind == WindowKind::kEntryField || info.kind == WindowKind::kComboBox ||
                         info.kind == WindowKind::kSpinButton || info.kind == WindowKind::kMle;
      if (field) {
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << Name(w) << " has no name";
      }
      if (info.kind == WindowKind::kGroupBox) {
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(),
                  QString::fromStdString(Text(child)).remove('~').toStdString());
      }
      if (auto *label = qobject_cast<QLabel *>(w);
          label != nullptr && label->buddy() != nullptr && label->buddy() != label) {
        QAccessibleInterface *labelled = QAccessible::queryAccessibleInterface(label->buddy());
        bool related = false;
        for (const auto &r : labelled->relations(QAccessible::Label)) related = related || r.first->object() == label;
        EXPECT_TRUE(related) << Name(label->buddy()) << " is not labelled by " << Name(label);
      }
    }
    if (std::string(GetParam().name) != "en") return;
    for (const auto &[id, name] : english) {
      QWidget *w = WidgetOf(Item(page, id));
      QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
      ASSERT_NE(a, nullptr) << id;
      // Qt names a list by its value on Linux; its label is its accessible name.
      const QString shown = qobject_cast<QComboBox *>(w) != nullptr ? w->accessibleName() : a->text(QAccessible::Name);
      EXPECT_EQ(shown.toStdString(), name) << id;
    }
  }

  /// Profile lines a case adds to the sample profile.
  std::string extra_profile_;

  void SaveScreenshot(const std::string &name) {
    const QString dir = QStringLiteral(KIVRO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + "/" + QString::fromStdString(name) + ".png";
    ASSERT_TRUE(FrameWidget()->grab().save(path, "PNG")) << path.toStdString();
  }
};

TEST_P(PageScreenshots, each_page_is_whole_and_saved) {
  const LanguageCase &language = GetParam();
  StartShown();
  FillSampleContent();
  // The content arrived: the German run must not be the English pages again.
  EXPECT_EQ(ItemText(kHostPage, kNatField), "198.51.100.123");
  EXPECT_EQ(ItemText(kStatusPage, kNameField), "home-office.dyn.example.test");
  EXPECT_EQ(ItemText(kStatusPage, kStateField), language.active);
  EXPECT_NE(Logbook().find("198.51.100.123"), std::string::npos) << Logbook();

  for (std::size_t i = 0; i < std::size(kPages); ++i) {
    const PageCase &p = kPages[i];
    SCOPED_TRACE(p.file);
    TurnTo(p.page);
    ASSERT_EQ(TopPage(), p.page);
    ExpectCoreLayoutWhole(p.page);
    ExpectDrawnLayoutWhole(p.page);
    ExpectGroupTitlesFit(p.page);
    ExpectNotebookWhole(i);
    ExpectAccessibleNames(p.page, kAccessibleNames[i]);
    SaveScreenshot(std::string(p.file) + "-" + language.name);
  }
  // Tab from the tabs: the focus moves to the first field with its frame
  // drawn, on every page.
  for (std::size_t i = 0; i < std::size(kPages); ++i) {
    const PageCase &p = kPages[i];
    TurnTo(p.page);
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, ClientState.hwndNotebook));
    QtPump();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QtPump();
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QStyleOption option;
    option.initFrom(focused);
    EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange) << Name(focused) << " shows no focus frame";
    SaveScreenshot(std::string(p.file) + "-" + language.name + "-focus");
  }
  ExpectLogbookTakesTheRoom();
  // The window's icon (and the tray's) comes in every installed size.
  const QList<QSize> sizes = FrameWidget()->windowIcon().availableSizes();
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  }
  auto *tray = FrameWidget()->findChild<QSystemTrayIcon *>("kivro-tray");
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->icon().availableSizes(), sizes);
  // Its tool tip names the program, the state, the name and the address.
  EXPECT_EQ(tray->toolTip().toStdString(), "Ovinta Client\n" + std::string(language.active) +
                                               "\nhome-office.dyn.example.test\n" +
                                               ItemText(kStatusPage, kAddressField));
  // The tray's menu and Qt's own texts speak the program's language.
  std::vector<std::string> items;
  for (QAction *a : tray->contextMenu()->actions()) items.push_back(a->text().toStdString());
  EXPECT_EQ(items, language.tray);
  auto *login = qobject_cast<QLineEdit *>(WidgetOf(Item(kUserPage, kLoginField)));
  ASSERT_NE(login, nullptr);
  std::unique_ptr<QMenu> menu(login->createStandardContextMenu());
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_EQ(menu->actions().front()->text().toStdString().substr(0, std::strlen(language.qt_undo)), language.qt_undo);
}

// The Service page through the real window and the keyboard alone: Tab
// reaches each of its controls in template order (only the provider list
// while our own service is chosen), a provider picked with the arrow key
// shows its server and path, HTTPS turned off with the space bar warns on the
// page, the Host page's source labels follow the provider, every text fits,
// and Back saves what was chosen.
class ServicePageShown : public PageScreenshots {
 protected:
  /// The page's own controls that Tab reaches from the tabs, in order, until
  /// the focus comes back to the first.
  std::vector<ULONG> TabOrder() {
    EXPECT_TRUE(WinSetFocus(HWND_DESKTOP, ClientState.hwndNotebook));
    QtPump();
    std::vector<ULONG> reached;
    for (int press = 0; press < 16; ++press) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QtPump();
      ULONG id = 0;
      for (ULONG c : {kProviderList, kServerField, kPathField, kTlsBox, kCheckIpField, kIpv6List})
        if (WinQueryFocus(HWND_DESKTOP) == Item(kServicePage, c)) id = c;
      if (id == 0) continue;
      if (!reached.empty() && reached.front() == id) break;
      reached.push_back(id);
    }
    return reached;
  }
  /// Moves the focus to a control of the page with the Tab key.
  void TabTo(ULONG id) {
    for (int press = 0; press < 16 && WinQueryFocus(HWND_DESKTOP) != Item(kServicePage, id); ++press) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QtPump();
    }
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), Item(kServicePage, id));
  }
  /// The note under the fields is drawn whole inside its group box.
  void ExpectNoteFits() {
    auto *note = qobject_cast<QLabel *>(WidgetOf(Item(kServicePage, kServiceNote)));
    ASSERT_NE(note, nullptr);
    QWidget *box = nullptr;
    for (HWND child : QueryChildren(Page(kServicePage))) {
      WindowInfo info{};
      if (QueryWindowInfo(child, &info) && info.kind == WindowKind::kGroupBox) box = WidgetOf(child);
    }
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(note->text().isEmpty());
    const int right = note->x() + note->contentsRect().left() + note->fontMetrics().horizontalAdvance(note->text());
    EXPECT_LT(right, box->geometry().right()) << "the note \"" << note->text().toStdString() << "\" is cut";
  }
  /// Replaces the focused field's text by typing.
  void Retype(const char *text) {
    QWidget *field = QApplication::focusWidget();
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QtPump();
  }
};

TEST_P(ServicePageShown, keyboard_choices_are_shown_whole_and_saved) {
  const LanguageCase &language = GetParam();
  StartShown();
  FillSampleContent();
  const std::string proxy_label = ItemText(kHostPage, kProxyButton);
  TurnTo(kServicePage);
  EXPECT_EQ(TabOrder(), (std::vector<ULONG>{kProviderList}));

  // Dyn, the row after our own service.
  TabTo(kProviderList);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QtPump();
  EXPECT_EQ(ClientState.Provider, std::string("dyn"));
  EXPECT_EQ(ItemText(kServicePage, kServerField), "members.dyndns.org");
  EXPECT_EQ(ItemText(kServicePage, kPathField), "/nic/update");
  EXPECT_EQ(TabOrder(),
            (std::vector<ULONG>{kProviderList, kServerField, kPathField, kTlsBox, kCheckIpField, kIpv6List}));

  TabTo(kCheckIpField);
  Retype("https://checkip.example.test/");
  TabTo(kIpv6List);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QtPump();
  TabTo(kTlsBox);
  EXPECT_TRUE(Checked(kServicePage, kTlsBox));
  EXPECT_EQ(ItemText(kServicePage, kServiceNote), "");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QtPump();
  EXPECT_FALSE(Checked(kServicePage, kTlsBox));
  EXPECT_NE(ItemText(kServicePage, kServiceNote), "") << "no warning that the account goes in the clear";
  ExpectNoteFits();
  const std::string clear_text_note = ItemText(kServicePage, kServiceNote);
  ExpectCoreLayoutWhole(kServicePage);
  ExpectDrawnLayoutWhole(kServicePage);
  ExpectAccessibleNames(kServicePage, kAccessibleNames[3]);
  SaveScreenshot(std::string("page-service-") + language.name + "-provider");
  // A text that is no server, path or page address is not taken, and the
  // note says why; the text shown before is taken again.
  for (ULONG id : {kServerField, kPathField, kCheckIpField}) {
    SCOPED_TRACE(id);
    const std::string shown = ItemText(kServicePage, id);
    TabTo(id);
    Retype("no such text");
    TabTo(kIpv6List);
    EXPECT_EQ(ItemText(kServicePage, id), "no such text");
    ExpectNoteFits();
    TabTo(id);
    Retype(shown.c_str());
    TabTo(kIpv6List);
  }
  EXPECT_EQ(ItemText(kServicePage, kServiceNote), clear_text_note);

  // The Host page's Proxy and NAT buttons now name the check-ip page.
  TurnTo(kHostPage);
  EXPECT_NE(ItemText(kHostPage, kProxyButton), proxy_label);
  // The address fields are named by their buttons' new texts.
  for (ULONG id : {kProxyButton, kNatButton}) {
    QWidget *field = WidgetOf(Item(kHostPage, id == kProxyButton ? kProxyField : kNatField));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->accessibleName().toStdString(), ItemText(kHostPage, id));
  }
  ExpectCoreLayoutWhole(kHostPage);
  ExpectDrawnLayoutWhole(kHostPage);
  SaveScreenshot(std::string("page-host-") + language.name + "-provider");

  // Back by its mnemonic: the letter after the '&' of the language's text.
  TurnTo(kServicePage);
  const std::string back = language.buttons[3][0];
  const char mnemonic = back[back.find('&') + 1];
  QTest::keyClick(FrameWidget(), static_cast<char>(mnemonic - 'A' + 'a'), Qt::AltModifier);
  QtPump();
  EXPECT_EQ(TopPage(), kStatusPage);
  EXPECT_EQ(ProfileValue("Provider"), "dyn") << ProfileFile();
  EXPECT_EQ(ProfileValue("CheckIp"), "https://checkip.example.test/");
  EXPECT_EQ(ProfileValue("Tls"), "N");
  EXPECT_EQ(ProfileValue("IPv6"), "Y");
  EXPECT_FALSE(ProfileHas("Server")) << "the table's own server was written as an override";
  EXPECT_FALSE(ProfileHas("Path"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ServicePageShown, ::testing::Values(kLanguages[0], kLanguages[1]),
                         [](const auto &param) { return std::string(param.param.name); });

// The Status page's fields only show, but Tab reaches each in turn, and
// what is selected in it is copied with Ctrl+C; typing changes nothing.
class StatusFieldsCopied : public PageScreenshots {};

TEST_P(StatusFieldsCopied, tab_reaches_each_field_and_ctrl_c_copies_it) {
  StartShown();
  FillSampleContent();
  TurnTo(kStatusPage);
  ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, ClientState.hwndNotebook));
  QtPump();
  for (ULONG id : {kNameField, kAddressField, kStateField}) {
    SCOPED_TRACE(id);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QtPump();
    auto *field = qobject_cast<QLineEdit *>(WidgetOf(Item(kStatusPage, id)));
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(kStatusPage, id));
    const std::string shown = ItemText(kStatusPage, id);
    ASSERT_FALSE(shown.empty());
    QApplication::clipboard()->clear();
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    QtPump();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), shown);
    if (id == kNameField) SaveScreenshot("page-status-en-name-selected");
    QTest::keyClicks(field, "x");
    QTest::keyClick(field, Qt::Key_Backspace);
    QtPump();
    EXPECT_EQ(ItemText(kStatusPage, id), shown);
    EXPECT_EQ(field->text().toStdString(), shown);
  }
}

// A manual update through the real window: "Wait" is drawn before the
// request reaches the service, the window paints while the answer is held,
// and a second press meanwhile sends nothing.
class StatusUpdateShown : public PageScreenshots {
 protected:
  struct Held {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> wait_drawn{false};
    std::atomic<bool> seen{false};
    std::atomic<bool> drawn_before_request{false};
  };
  // The service's thread: notes whether "Wait" was drawn by then, and holds
  // the answer until the test has looked.
  static void HoldAnswer(const FakeRequest &, void *context) {
    auto *held = static_cast<Held *>(context);
    held->drawn_before_request = held->wait_drawn.load();
    held->seen = true;
    std::unique_lock<std::mutex> lock(held->mutex);
    held->released.wait_for(lock, std::chrono::seconds(20), [held] { return held->release; });
  }
  /// The service, whose answer to an update waits for held->release, and
  /// the window shown on the Status page.
  void StartWithHeldAnswer(FakeService *service, Held *held) {
    service->SetRecordHook(HoldAnswer, held);
    ASSERT_TRUE(service->Start()) << service->Error();
    service->Enqueue(80, FakeAction::Answer("HTTP/1.0 200 OK\r\n\r\nstatus=1\n"));
    StartShown();
    FillSampleContent();
    TurnTo(kStatusPage);
  }
};

// Records the paints of the state field that show "Wait".
class WaitPaints : public QObject {
 public:
  WaitPaints(QLineEdit *edit, std::atomic<bool> *drawn) : edit_(edit), drawn_(drawn) { edit->installEventFilter(this); }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == edit_ && event->type() == QEvent::Paint && edit_->text() == "Wait") *drawn_ = true;
    return false;
  }

 private:
  QLineEdit *edit_;
  std::atomic<bool> *drawn_;
};

TEST_P(StatusUpdateShown, the_window_stays_alive_while_the_update_waits) {
  FakeService service;
  Held held;
  StartWithHeldAnswer(&service, &held);
  {
    StateLockGuard hold;
    ClientState.SettingsChanged = 1;
  }
  auto *state = qobject_cast<QLineEdit *>(WidgetOf(Item(kStatusPage, kStateField)));
  QWidget *update = WidgetOf(Item(kStatusPage, kUpdateButton));
  ASSERT_NE(state, nullptr);
  ASSERT_NE(update, nullptr);
  const std::string logbook_before = Logbook();
  WaitPaints paints(state, &held.wait_drawn);

  std::string state_during;
  bool painted_during = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!held.seen || painted_during) return;
    if (state_during.empty()) {
      // The request is at the service, its answer held: the user looks, the
      // window is asked to paint, and Update is pressed again.
      state_during = state->text().toStdString();
      held.wait_drawn = false;
      FrameWidget()->update();
      QTest::mouseClick(update, Qt::LeftButton);
      return;
    }
    if (!held.wait_drawn) return;  // until it has painted again
    painted_during = true;
    std::lock_guard<std::mutex> lock(held.mutex);
    held.release = true;
    held.released.notify_all();
  });
  poll.start(5);
  QTest::mouseClick(update, Qt::LeftButton);
  poll.stop();
  QtPump();

  EXPECT_TRUE(held.drawn_before_request) << "the request left before \"Wait\" was drawn";
  EXPECT_EQ(state_during, "Wait");
  EXPECT_TRUE(painted_during) << "the window did not paint while the update waited";
  EXPECT_EQ(service.Requests().size(), 1u) << "the second press sent an update too";
  EXPECT_EQ(ItemText(kStatusPage, kStateField), "Active");
  EXPECT_EQ(state->text().toStdString(), "Active");
  EXPECT_EQ(Logbook().size() > logbook_before.size(), true);
  service.Stop();
}

// With IPv6 on at a provider the Status page shows both addresses, each in
// its own labelled row inside the status box, the logbook below them, the
// longest IPv6 address whole; the page is whole, and its screenshot saved,
// in both languages.
class StatusBothAddresses : public PageScreenshots {};

TEST_P(StatusBothAddresses, both_addresses_stand_in_rows_of_their_own) {
  const LanguageCase &language = GetParam();
  extra_profile_ = "Provider=dyn\nIPv6=Y\n";
  StartShown();
  {
    StateLockGuard hold;
    CopyText(ClientState.CurrentAddress6, "2001:db8:4a7f:1200:9d3e:a6ff:fe3c:9a01");
  }
  FillSampleContent();
  TurnTo(kStatusPage);
  EXPECT_EQ(ItemText(kStatusPage, kAddressField), "198.51.100.123");
  EXPECT_EQ(ItemText(kStatusPage, kAddress6Field), "2001:db8:4a7f:1200:9d3e:a6ff:fe3c:9a01");
  auto *field6 = qobject_cast<QLineEdit *>(WidgetOf(Item(kStatusPage, kAddress6Field)));
  ASSERT_NE(field6, nullptr);
  EXPECT_TRUE(field6->isVisible());
  EXPECT_TRUE(field6->isReadOnly());
  EXPECT_EQ(field6->text().toStdString(), "2001:db8:4a7f:1200:9d3e:a6ff:fe3c:9a01");
  // The longest an address of the documentation prefix is (one digit short
  // of the longest of all), shown whole.
  ASSERT_EQ(std::strlen("2001:db8:4a7f:1200:9d3e:a6ff:fe3c:9a01"), 38u);
  // The rows stand in the status box, one below the other, each field's
  // text whole.
  QWidget *box = WidgetOf(Item(kStatusPage, kStatusGroupBox));
  ASSERT_NE(box, nullptr);
  int last_top = -1;
  for (ULONG id : {kNameField, kAddressField, kAddress6Field, kStateField}) {
    QWidget *w = WidgetOf(Item(kStatusPage, id));
    ASSERT_NE(w, nullptr) << id;
    EXPECT_EQ(w->parentWidget(), box) << id << " stands outside the status box";
    ExpectTextFits(w);
    EXPECT_GT(w->y(), last_top) << id;
    last_top = w->y();
  }
  ExpectCoreLayoutWhole(kStatusPage);
  ExpectDrawnLayoutWhole(kStatusPage);
  ExpectGroupTitlesFit(kStatusPage);
  ExpectAccessibleNames(kStatusPage, {{kNameField, "Host:"},
                                      {kAddressField, "at Address:"},
                                      {kAddress6Field, "and IPv6:"},
                                      {kStateField, "has State:"},
                                      {kLogbook, "Logbook"}});
  SaveScreenshot(std::string("page-status-both-") + language.name);
  auto *tray = FrameWidget()->findChild<QSystemTrayIcon *>("kivro-tray");
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->toolTip().toStdString(), "Ovinta Client\n" + std::string(language.active) +
                                               "\nhome-office.dyn.example.test\n198.51.100.123, "
                                               "2001:db8:4a7f:1200:9d3e:a6ff:fe3c:9a01");
  ExpectLogbookTakesTheRoom();
}

INSTANTIATE_TEST_SUITE_P(Languages, StatusBothAddresses, ::testing::Values(kLanguages[0], kLanguages[1]),
                         [](const auto &param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Languages, StatusFieldsCopied, ::testing::Values(kLanguages[0]),
                         [](const auto &param) { return std::string(param.param.name); });

// During a manual update whose answer does not come, the user minimises the
// window, opens it again from the tray, presses Alt+U and closes it: the window stays as the
// user left it, the Alt+U makes no second update, and the close cuts the
// update short and ends the program with the settings saved. A test of its
// own process: the close is the process's end for the network.
class StatusUpdateClosed : public StatusUpdateShown {};

TEST_P(StatusUpdateClosed, a_close_during_the_update_cuts_it_and_saves) {
  FakeService service;
  Held held;
  StartWithHeldAnswer(&service, &held);
  QWidget *update = WidgetOf(Item(kStatusPage, kUpdateButton));
  ASSERT_NE(update, nullptr);
  QWidget *frame = FrameWidget();
  auto frame_state = [this] {
    SWP swp{};
    WinQueryWindowPos(frame_, &swp);
    return swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_HIDE);
  };
  int phase = 0;
  bool closed_during = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!held.seen) return;
    switch (phase) {
      case 0:
        frame->showMinimized();
        phase = 1;
        break;
      case 1: {
        if (frame_state() != SWP_MINIMIZE) break;
        // The tray's Open brings it back.
        auto *tray = frame->findChild<QSystemTrayIcon *>("kivro-tray");
        if (tray == nullptr || tray->contextMenu() == nullptr) break;
        tray->contextMenu()->actions()[0]->trigger();
        phase = 2;
        break;
      }
      case 2:
        if (frame_state() != 0) break;
        QTest::keyClick(frame, Qt::Key_U, Qt::AltModifier);
        frame->close();
        closed_during = true;
        phase = 3;
        break;
      default: break;
    }
  });
  poll.start(5);
  const auto pressed = std::chrono::steady_clock::now();
  QTest::mouseClick(update, Qt::LeftButton);
  const auto waited = std::chrono::steady_clock::now() - pressed;
  poll.stop();
  {
    std::lock_guard<std::mutex> lock(held.mutex);
    held.release = true;
    held.released.notify_all();
  }
  EXPECT_TRUE(closed_during) << "the update ended before the test closed the window";
  // The network's deadline is 5 s here; the close does not wait for it.
  EXPECT_LT(waited, std::chrono::seconds(4)) << "the close waited for the network";
  bool quit = false;
  QMSG qmsg{};
  for (int round = 0; round < 50 && !quit; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (WinPeekMsg(ClientState.hab, &qmsg, 0, 0, 0, PM_REMOVE)) {
      if (qmsg.msg == WM_QUIT) quit = true;
      WinDispatchMsg(ClientState.hab, &qmsg);
    }
  }
  EXPECT_TRUE(quit) << "the close did not end the program";
  EXPECT_EQ(frame_state(), 0u) << "the window did not stay as the user left it";
  EXPECT_TRUE(frame->isVisible());
  EXPECT_FALSE(frame->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(service.Requests().size(), 1u) << "the Alt+U made a second update";
  EXPECT_EQ(ProfileValue("Login"), "alice.miller") << "the settings were not saved";
  EXPECT_EQ(ProfileValue("LastUpdate"), "0") << "the cut update was taken for a result";
  service.Stop();
}

INSTANTIATE_TEST_SUITE_P(Languages, StatusUpdateClosed, ::testing::Values(kLanguages[0]),
                         [](const auto &param) { return std::string(param.param.name); });

// A provider's manual update waits as our own service's does: against a
// server that takes the connection and never answers the TLS handshake, the
// window paints "Wait", a tab picked turns the page, and the close cuts the
// handshake and ends the program with the settings saved. A test of its own
// process: the close is the process's end for the network.
class ProviderUpdateWaits : public PageScreenshots {};

TEST_P(ProviderUpdateWaits, the_window_paints_turns_pages_and_closes_during_a_handshake_that_never_completes) {
  // Long past every step below: only the close ends this update in time.
  env_.emplace_back(std::make_unique<ScopedEnv>("KIVRO_NET_TIMEOUT", "60"));
  for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    env_.emplace_back(std::make_unique<ScopedEnv>(name, nullptr));
  FakeService::Options options;
  options.ports = {0};
  FakeService silent(options);
  silent.SetDefault(FakeAction::Silence());
  ASSERT_TRUE(silent.Start()) << silent.Error();
  const int port = silent.Port(0);
  StartShown("Provider=custom\nServer=127.0.0.1:" + std::to_string(port) + "\n");
  FillSampleContent();
  TurnTo(kStatusPage);
  auto *state = qobject_cast<QLineEdit *>(WidgetOf(Item(kStatusPage, kStateField)));
  QWidget *update = WidgetOf(Item(kStatusPage, kUpdateButton));
  QWidget *frame = FrameWidget();
  ASSERT_NE(state, nullptr);
  ASSERT_NE(update, nullptr);
  const std::string logbook_before = Logbook();
  std::atomic<bool> wait_drawn{false};
  WaitPaints paints(state, &wait_drawn);

  // How far the user came while the update waited.
  enum Step { kConnect, kPaint, kTurn, kClosed } step = kConnect;
  std::string state_during;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    switch (step) {
      case kConnect:
        // The handshake has begun: the user looks, and the window is asked to paint.
        if (silent.Connections(port) == 0) return;
        state_during = state->text().toStdString();
        wait_drawn = false;
        frame->update();
        step = kPaint;
        return;
      case kPaint: {
        if (!wait_drawn) return;
        QTabBar *bar = Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
        step = kTurn;
        return;
      }
      case kTurn:
        if (TopPage() != kUserPage) return;
        frame->close();
        step = kClosed;
        return;
      case kClosed: return;
    }
  });
  poll.start(5);
  QTest::mouseClick(update, Qt::LeftButton);
  poll.stop();

  EXPECT_EQ(state_during, "Wait");
  EXPECT_EQ(step, kClosed) << "the update ended before the window painted, turned the page and closed";
  bool quit = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QMSG qmsg{};
        while (WinPeekMsg(ClientState.hab, &qmsg, 0, 0, 0, PM_REMOVE)) {
          if (qmsg.msg == WM_QUIT) quit = true;
          WinDispatchMsg(ClientState.hab, &qmsg);
        }
        return quit;
      },
      std::chrono::seconds(10)))
      << "the close did not end the program";
  EXPECT_EQ(Logbook(), logbook_before) << "the cut update was taken for a result";
  EXPECT_EQ(ProfileValue("Login"), "alice.miller") << "the settings were not saved";
  EXPECT_EQ(ProfileValue("Provider"), "custom");
  silent.Stop();
}

INSTANTIATE_TEST_SUITE_P(Languages, ProviderUpdateWaits, ::testing::Values(kLanguages[0]),
                         [](const auto &param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Languages, StatusUpdateShown, ::testing::Values(kLanguages[0]),
                         [](const auto &param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Languages, PageScreenshots, ::testing::ValuesIn(kLanguages),
                         [](const auto &param) { return std::string(param.param.name); });

}  // namespace
