// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/platform/pm-qt/qt_fixture.h"

#include <cstdlib>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "platform/pm/resource_types.h"

namespace {

// An entry field for typing: it has a tab stop and a margin. The kShown set below is read-only and
// has no tab stop, so the Tab key passes over fields that only show a value.
constexpr ULONG kEntry = ES_LEFT | ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP | WS_VISIBLE;
constexpr ULONG kShown = ES_LEFT | ES_AUTOSCROLL | ES_READONLY | WS_VISIBLE;
constexpr ULONG kLabel = SS_TEXT | WS_GROUP | WS_VISIBLE;
constexpr ULONG kGroup = SS_GROUPBOX | WS_GROUP | WS_VISIBLE;
constexpr ULONG kPage = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS;

// The first item is the dialog window itself and carries the template's id; the rest are its
// controls. Coordinates grow upward from the bottom left, so Login at y 122 stands above Password
// at y 109, and the Sign-in box runs from 103 to 142 around both.
constexpr DialogItem kAccountItems[] = {
    {WC_FRAME, kAccountPage, "Account", kPage, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "Sign-in", kGroup, 5, 103, 240, 39},
    {WC_STATIC, kNoItemId, "~Login:", kLabel, 10, 122, 55, 8},
    {WC_ENTRYFIELD, kLogin, "", kEntry, 75, 122, 165, 8},
    {WC_STATIC, kNoItemId, "Password:", kLabel, 10, 109, 55, 8},
    {WC_ENTRYFIELD, kSecret, "", kEntry | ES_UNREADABLE, 75, 109, 165, 8},
    {WC_STATIC, kNoItemId, "Mode", kGroup, 5, 35, 240, 58},
    {WC_BUTTON, kSingle, "~Single:", BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE, 10, 72, 55, 8},
    {WC_ENTRYFIELD, kShownName, "", kShown, 75, 72, 165, 8},
    {WC_BUTTON, kMany, "~Many:", BS_AUTORADIOBUTTON | WS_VISIBLE, 10, 41, 55, 8},
    {WC_BUTTON, kCancel, "~Cancel", BS_NOTEBOOKBUTTON | WS_GROUP, 10, 3, 40, 14},
    {WC_BUTTON, kNext, "~Next >", BS_NOTEBOOKBUTTON, 55, 3, 40, 14},
    {WC_BUTTON, kHelp, "~Help", BS_NOTEBOOKBUTTON | BS_HELP | BS_NOPOINTERFOCUS, 80, 3, 40, 14},
};

// Button ids such as kNext and kHelp recur from page to page, so a control is found by page and id
// together, as Item does. WS_GROUP on the Far button opens the radio group; Near has no WS_GROUP
// and so belongs to the same group, where choosing one clears the other.
constexpr DialogItem kOptionsItems[] = {
    {WC_FRAME, kOptionsPage, "Options", kPage, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "Source", kGroup, 5, 90, 240, 58},
    {WC_BUTTON, kFar, "~Far:", BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE, 10, 122, 55, 8},
    {WC_BUTTON, kNear, "N~ear:", BS_AUTORADIOBUTTON | WS_VISIBLE, 10, 109, 55, 8},
    {WC_ENTRYFIELD, kFarAddress, "", kShown, 160, 122, 80, 8},
    {WC_ENTRYFIELD, kNearAddress, "", kShown, 160, 109, 80, 8},
    {WC_COMBOBOX, kDevice, "eth0", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE, 85, 65, 55, 40},
    {WC_STATIC, kNoItemId, "Repeat", kGroup, 5, 35, 240, 32},
    {WC_BUTTON, kRepeat, "~Repeat & wait", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 10, 41, 80, 8},
    {WC_SPINBUTTON, kInterval, "", SPBS_MASTER | WS_TABSTOP | WS_VISIBLE, 105, 41, 35, 8},
    {WC_STATIC, kNoItemId, "minutes", kLabel, 160, 41, 55, 8},
    {WC_BUTTON, kBack, "<~Back", BS_NOTEBOOKBUTTON | WS_GROUP, 10, 3, 40, 14},
    {WC_BUTTON, kNext, "~Next >", BS_NOTEBOOKBUTTON, 55, 3, 40, 14},
    {WC_BUTTON, kHelp, "~Help", BS_NOTEBOOKBUTTON | BS_HELP | BS_NOPOINTERFOCUS, 200, 3, 40, 14},
};

constexpr DialogItem kLogItems[] = {
    {WC_FRAME, kLogPage, "Log", kPage, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "State", kGroup, 5, 90, 240, 58},
    {WC_STATIC, kNameLabel, "Name:", kLabel, 10, 122, 55, 8},
    {WC_ENTRYFIELD, kName, "", kShown, 100, 122, 140, 8},
    {WC_STATIC, kNoItemId, "Logbook", kLabel, 10, 75, 40, 8},
    {WC_MLE, kLogbook, "", MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_READONLY | WS_TABSTOP | WS_VISIBLE, 5, 30, 240,
     45},
    {WC_BUTTON, kBack, "<~Back", BS_NOTEBOOKBUTTON | WS_GROUP, 10, 3, 40, 14},
    {WC_BUTTON, kUpdate, "~Update", BS_NOTEBOOKBUTTON, 155, 3, 40, 14},
    {WC_BUTTON, kHelp, "~Help", BS_NOTEBOOKBUTTON | BS_HELP | BS_NOPOINTERFOCUS, 80, 3, 40, 14},
};

// The id in each row must equal the id of the first item in its list: InsertPage loads a dialog by
// the former, and Page finds the window by the id it ends up with.
constexpr DialogTemplate kDialogs[] = {
    {kAccountPage, 437, kAccountItems, sizeof kAccountItems / sizeof kAccountItems[0]},
    {kOptionsPage, 437, kOptionsItems, sizeof kOptionsItems / sizeof kOptionsItems[0]},
    {kLogPage, 437, kLogItems, sizeof kLogItems / sizeof kLogItems[0]},
};

// F3 is matched as a virtual key and arrives at ClientProc as WM_COMMAND with kCloseCommand. The
// table goes under kFrameId because CreateFrame asks for its accelerators by that id.
constexpr AcceleratorEntry kAccelEntries[] = {{AF_VIRTUALKEY, VK_F3, kCloseCommand}};
constexpr AcceleratorTable kAccels[] = {{kFrameId, 437, kAccelEntries, 1}};

// Draws a filled circle two pixels in from each edge, 28 across for size 32, and returns it
// encoded as PNG. The transparent fill is needed because a new QImage holds uninitialised pixels.
std::vector<unsigned char> IconPng(QColor color, int size = 32) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setBrush(color);
  painter.drawEllipse(2, 2, size - 4, size - 4);
  // The painter must let go of the image before it is saved.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Everything here is static because the tables hold bare pointers into the vectors, and the module
// is handed to the core by address. It is built on the first call and lasts until the process
// ends.
const ResourceModule &Resources() {
  static const std::vector<unsigned char> red = IconPng(Qt::red);
  static const std::vector<unsigned char> green = IconPng(Qt::green);
  // Renderings in three sizes, the middle one's bytes broken.
  static const std::vector<unsigned char> blue16 = IconPng(Qt::blue, 16);
  // A PNG's signature and header chunk take 33 bytes, so 40 bytes end seven bytes into the next
  // chunk: the header reads well, but no pixel data follows.
  static const std::vector<unsigned char> broken(blue16.begin(), blue16.begin() + 40);
  static const std::vector<unsigned char> blue48 = IconPng(Qt::blue, 48);
  static const PointerImage blue_images[] = {
      {16, blue16.data(), static_cast<ULONG>(blue16.size())},
      {24, broken.data(), static_cast<ULONG>(broken.size())},
      {48, blue48.data(), static_cast<ULONG>(blue48.size())},
  };
  // kSizedIcon has red base bytes and blue renderings, so the colour on screen tells which of the
  // two was used. The first two entries leave the list of renderings empty.
  static const PointerResource pointers[] = {
      {kFrameId, "<svg/>", red.data(), static_cast<ULONG>(red.size())},
      {kActiveIcon, "<svg/>", green.data(), static_cast<ULONG>(green.size())},
      {kSizedIcon, "<svg/>", red.data(), static_cast<ULONG>(red.size()), blue_images, 3},
  };
  // The counts 3, 1 and 3 are written by hand and must change with kDialogs, kAccels and pointers.
  static const ResourceModule module = {kResourceModuleVersion, nullptr, 0, kDialogs, 3, kAccels, 1, pointers, 3};
  return module;
}

// Set by ClientProc during WM_CREATE, copied to notebook_ by CreateFrame, and reset in TearDown so
// that no test starts with the last one's handle.
HWND g_notebook = 0;

// Logs control, command, help and close messages and whatever lies at WM_USER or above; other
// system messages are dropped. Clearing mp2 changes only this function's copy, so the window
// procedure still passes on the real record.
void Record(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CONTROL:
      // The page-selected record lives only during the send.
      if (SHORT2FROMMP(mp1) == BKN_PAGESELECTED) mp2 = 0;
      [[fallthrough]];
    case WM_COMMAND:
    case WM_HELP:
    case WM_CLOSE: Log().push_back({hwnd, msg, mp1, mp2}); break;
    default:
      if (msg >= WM_USER) Log().push_back({hwnd, msg, mp1, mp2});
      break;
  }
}

// Logs before the default handling, so a message stands in the log ahead of those that its
// handling sends.
MRESULT PageProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_SIZE) Record(hwnd, msg, mp1, mp2);
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// The page must be inserted first, since the id it returns is what the tab text and the window are
// attached to. BKA_LAST appends, so the order of calls is the order of the tabs.
void InsertPage(HWND notebook, USHORT id, const char *tab) {
  const ULONG page = static_cast<ULONG>(WinSendMsg(notebook, BKM_INSERTPAGE, 0, MPFROM2SHORT(0x0141, BKA_LAST)));
  WinSendMsg(notebook, BKM_SETTABTEXT, page, MPFROMP(tab));
  // The notebook is the dialog's parent as well as its owner; Page searches the notebook's
  // children and relies on that.
  HWND dlg = WinLoadDlg(notebook, notebook, PageProc, 0, id, nullptr);
  WinSendMsg(notebook, BKM_SETPAGEWINDOWHWND, page, MPFROMHWND(dlg));
}

// The client: a notebook that fills it, F3 closes, closing ends the loop.
MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Record(hwnd, msg, mp1, mp2);
  // Record drops WM_SIZE, so the client logs its own here.
  if (msg == WM_SIZE) Log().push_back({hwnd, msg, mp1, mp2});
  switch (msg) {
    case WM_CREATE:
      // Created with no size; the WM_SIZE case below gives it the client's whole area.
      g_notebook = WinCreateWindow(hwnd, WC_NOTEBOOK, "", WS_VISIBLE | BKS_TABBEDDIALOG | BKS_BUTTONAREA, 0, 0, 0, 0,
                                   hwnd, HWND_TOP, kNotebookId, nullptr, nullptr);
      InsertPage(g_notebook, kAccountPage, "Account");
      InsertPage(g_notebook, kOptionsPage, "Options");
      InsertPage(g_notebook, kLogPage, "Log");
      return 0;
    case WM_SIZE:
      WinSetWindowPos(g_notebook, 0, 0, 0, static_cast<SHORT>(SHORT1FROMMP(mp2)), static_cast<SHORT>(SHORT2FROMMP(mp2)),
                      SWP_SIZE | SWP_MOVE | SWP_SHOW);
      return 0;
    case WM_COMMAND:
      // Posted to the parent frame, so the command has returned before closing begins.
      if (SHORT1FROMMP(mp1) == kCloseCommand) WinPostMsg(WinQueryWindow(hwnd, QW_PARENT), WM_CLOSE, 0, 0);
      return 0;
    // Only ends the loop: Pump reports the WM_QUIT as true, and the windows stay until TearDown
    // destroys them.
    case WM_CLOSE: WinPostMsg(hwnd, WM_QUIT, 0, 0); return 0;
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

// One log for the whole process, shared by both window procedures and the tests. TearDown leaves
// it alone; SetUp empties it as its last step.
std::vector<Msg> &Log() {
  static std::vector<Msg> log;
  return log;
}

std::string ScreenshotDir() { return KIVRO_SCREENSHOT_DIR; }

void QtDisplayTest::SetUp() {
  StartProgram();
  // A failed ASSERT leaves only the function it stands in, so SetUp has to ask before it goes on.
  if (HasFatalFailure()) return;
  CreateFrame(SWP_SIZE | SWP_MOVE | SWP_ACTIVATE | SWP_SHOW);
  if (HasFatalFailure()) return;
  Pump();
  ASSERT_NE(FrameWidget(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FrameWidget(), 5000));
  FrameWidget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(FrameWidget(), 5000));
  Pump();
  // Cleared last, so a test sees none of the messages that creation, showing and activation
  // caused.
  Log().clear();
}

void QtDisplayTest::StartProgram() {
  // Qt reads the platform when its application is constructed, so this has to come before
  // WinInitialize. A platform already chosen, or an X display, is left as it is.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const ResourceModule &resources = Resources();
  hab_ = WinInitialize(0);
  ASSERT_NE(hab_, 0u);
  ASSERT_TRUE(WinQueryDisplayActive()) << "the core did not load the Qt display";
  ASSERT_NE(qApp, nullptr);
  // The run on a real X server names the platform it must be on.
  if (const char *expected = std::getenv("KIVRO_EXPECT_QT_PLATFORM")) {
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), expected);
  }
  hmq_ = WinCreateMsgQueue(hab_, 0);
  ASSERT_NE(hmq_, 0u);
  WinSetProgramResources(&resources);
  ASSERT_TRUE(WinRegisterClass(hab_, "KivroQtTest", ClientProc, CS_SIZEREDRAW, 0));
}

// The caller's flags decide whether the frame is sized, shown or activated, so a test can also
// have one that stays hidden.
void QtDisplayTest::CreateFrame(ULONG swp_flags) {
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON | FCF_TASKLIST | FCF_ICON |
                FCF_ACCELTABLE;
  frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "KivroQtTest", "", 0, 0, kFrameId, &client_);
  ASSERT_NE(frame_, 0u);
  // The client's WM_CREATE has run by the time WinCreateStdWindow returns, so g_notebook is
  // filled.
  notebook_ = g_notebook;
  WinSetWindowText(frame_, "Qt Test Client");
  ASSERT_TRUE(WinSetWindowPos(frame_, HWND_TOP, 40, 120, 540, 470, swp_flags));
}

// Undoes the setup in reverse order. It also runs after a SetUp that failed halfway, hence the
// tests for zero. The resources are withdrawn only when no window can still use them.
void QtDisplayTest::TearDown() {
  if (frame_ != 0) WinDestroyWindow(frame_);
  if (hmq_ != 0) WinDestroyMsgQueue(hmq_);
  if (hab_ != 0) WinTerminate(hab_);
  WinSetProgramResources(nullptr);
  g_notebook = 0;
}

// Alternates between Qt's events and the message queue until three rounds in a row dispatch no
// message, since either side can cause work in the other. Two quiet rounds and then a message
// start the count again from 0. Returns whether WM_QUIT was seen; running out of time adds a
// failure but does not stop the test.
bool QtDisplayTest::Pump(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool quit = false;
  int quiet_rounds = 0;
  while (quiet_rounds < 3) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "Qt events and posted messages did not quieten in time";
      return quit;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents does not reliably deliver deleteLater requests outside a running event loop,
    // so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bool dispatched = false;
    QMSG qmsg;
    while (WinPeekMsg(hab_, &qmsg, 0, 0, 0, PM_REMOVE)) {
      dispatched = true;
      if (qmsg.msg == WM_QUIT) {
        quit = true;
        // WM_QUIT is noted, not dispatched, and the messages behind it are still drained.
        continue;
      }
      WinDispatchMsg(hab_, &qmsg);
    }
    quiet_rounds = dispatched ? 0 : quiet_rounds + 1;
  }
  return quit;
}

// Looks only at the notebook's direct children and needs both the dialog kind and the id to match;
// 0 means no such page.
HWND QtDisplayTest::Page(USHORT template_id) const {
  for (HWND child : QueryChildren(notebook_)) {
    WindowInfo info{};
    if (QueryWindowInfo(child, &info) && info.kind == WindowKind::kDialog && info.id == template_id) {
      return child;
    }
  }
  return 0;
}

HWND QtDisplayTest::Item(USHORT template_id, USHORT id) const { return WinWindowFromID(Page(template_id), id); }

QWidget *QtDisplayTest::WidgetOf(HWND hwnd) const {
  if (hwnd == 0) return nullptr;
  for (QWidget *w : QApplication::allWidgets()) {
    const QVariant v = w->property("kivro_hwnd");
    // A widget without the property gives an invalid QVariant, and the name prefix is required
    // besides the matching handle.
    if (v.isValid() && v.toUInt() == hwnd && w->objectName().startsWith("kivro-")) return w;
  }
  return nullptr;
}

// BKM_TURNTOPAGE wants the notebook's own page id, so the template id is first turned into a
// window and then looked up among the pages.
void QtDisplayTest::TurnTo(USHORT template_id) {
  NotebookInfo info;
  ASSERT_TRUE(QueryNotebook(notebook_, &info));
  for (const auto &page : info.pages) {
    if (page.window == Page(template_id)) WinSendMsg(notebook_, BKM_TURNTOPAGE, page.id, 0);
  }
  Pump();
}

HWND QtDisplayTest::OpenTestHelp() {
  HELPINIT init{};
  init.cb = sizeof init;
  // Writable arrays, because a string literal does not convert to the non-const pointers in
  // HELPINIT.
  char title[] = "Help for the test client";
  char library[] = "kivro-pm-qt-test.hlp";
  init.pszHelpWindowTitle = title;
  init.pszHelpLibraryName = library;
  const HWND help = WinCreateHelpInstance(hab_, &init);
  if (help == 0) {
    ADD_FAILURE() << "no help instance: return code " << init.ulReturnCode;
    return 0;
  }
  if (!WinAssociateHelpInstance(help, frame_)) {
    ADD_FAILURE() << "the help instance is not associated with the frame";
    return 0;
  }
  return help;
}

void QtDisplayTest::ClickOn(QWidget *w, QPoint at) {
  ASSERT_NE(w, nullptr);
  // The point (-1, -1) stands for the middle of the widget.
  if (at == QPoint(-1, -1)) at = w->rect().center();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
  Pump();
}

void QtDisplayTest::TypeInto(QWidget *w, const QString &text) {
  ASSERT_NE(w, nullptr);
  QTest::keyClicks(w, text);
  Pump();
}

// Keys go to the widget that has the focus, as a user's would, or to the frame when none has it.
// TypeInto instead sends to the widget it is given.
void QtDisplayTest::Press(Qt::Key key, Qt::KeyboardModifiers mods) {
  QWidget *target = QApplication::focusWidget();
  if (target == nullptr) target = FrameWidget();
  QTest::keyClick(target, key, mods);
  Pump();
}

// grab renders the widget itself, so this works without a visible screen and other windows cannot
// cover it.
void QtDisplayTest::SaveScreenshot(QWidget *w, const std::string &name) {
  ASSERT_NE(w, nullptr);
  QDir().mkpath(QString::fromStdString(ScreenshotDir()));
  const QString path = QString::fromStdString(ScreenshotDir() + "/" + name + ".png");
  ASSERT_TRUE(w->grab().save(path, "PNG")) << path.toStdString();
}
