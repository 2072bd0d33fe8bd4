#include "platform/pm-qt/qt_display.h"

#include <poll.h>

#include <algorithm>
#include <string>

#include <QApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>

#include "platform/base/diagnose.h"
#include "platform/pm-qt/core_queries.h"
#include "platform/pm-qt/display_platform.h"
#include "platform/pm-qt/key_translation.h"
#include "platform/pm-qt/layout.h"
#include "platform/pm-qt/notifications.h"
#include "platform/pm-qt/widgets.h"

namespace kivro_qt {
namespace {

bool UserFocusReason(Qt::FocusReason reason) {
  return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason;
}

const char *KindName(WindowKind kind) {
  switch (kind) {
    case WindowKind::kProgram: return "client";
    case WindowKind::kFrame: return "frame";
    case WindowKind::kDialog: return "dialog";
    case WindowKind::kStatic: return "static";
    case WindowKind::kGroupBox: return "groupbox";
    case WindowKind::kEntryField: return "entryfield";
    case WindowKind::kPushButton: return "pushbutton";
    case WindowKind::kRadioButton: return "radiobutton";
    case WindowKind::kCheckBox: return "checkbox";
    case WindowKind::kComboBox: return "combobox";
    case WindowKind::kSpinButton: return "spinbutton";
    case WindowKind::kMle: return "mle";
    case WindowKind::kNotebook: return "notebook";
    case WindowKind::kHelpInstance: return "help";
  }
  return "";
}

bool IsRowControl(WindowKind kind) {
  switch (kind) {
    case WindowKind::kStatic:
    case WindowKind::kEntryField:
    case WindowKind::kPushButton:
    case WindowKind::kRadioButton:
    case WindowKind::kCheckBox:
    case WindowKind::kSpinButton:
    case WindowKind::kComboBox: return true;
    default: return false;
  }
}

}  // namespace

QtDisplay::QtDisplay() = default;

QtDisplay::~QtDisplay() = default;

bool QtDisplay::Start(const PmCoreInterface *core) {
  if (core == nullptr || core->version != kDisplayInterfaceVersion) return false;
  if (QApplication::instance() == nullptr) {
    own_app_ = StartApplication();
    if (!own_app_) return false;
  } else if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) {
    return false;  // widgets need a QApplication
  }
  core_ = core;
  input_.Bind(core, this, [this] { Wake(); });
  QApplication::setQuitOnLastWindowClosed(false);
  qApp->installEventFilter(this);

  if (core->wake_fd >= 0) {
    wake_notifier_ = std::make_unique<QSocketNotifier>(core->wake_fd, QSocketNotifier::Read);
    wake_notifier_->setEnabled(false);
    connect(wake_notifier_.get(), &QSocketNotifier::activated, this, [this] { Wake(); });
  }

  const QFontMetrics metrics(QApplication::font());
  char_height_ = metrics.height();
  QSize desktop(1024, 768);
  if (QScreen *screen = QGuiApplication::primaryScreen()) desktop = screen->geometry().size();
  desktop_cy_ = desktop.height();
  report_positions_ = !QGuiApplication::platformName().startsWith("wayland");
  core->SetDisplayMetrics(metrics.averageCharWidth(), char_height_, desktop.width(), desktop.height());
  return true;
}

void QtDisplay::Stop() {
  if (core_ == nullptr) return;
  qApp->removeEventFilter(this);
  std::vector<QPointer<QWidget>> tops;
  for (auto &[hwnd, m] : mirrors_) {
    QWidget *w = m.widget;
    if (w != nullptr && w->isWindow()) tops.push_back(w);
  }
  mirrors_.clear();
  for (auto &w : tops) delete w.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  wake_notifier_.reset();
  if (qt_translator_) QCoreApplication::removeTranslator(qt_translator_.get());
  qt_translator_.reset();
  notifications_.reset();
  if (busy_cursor_) QApplication::restoreOverrideCursor();
  busy_cursor_ = false;
  qt_language_.clear();
  core_ = nullptr;
  input_.Bind(nullptr, nullptr, {});
  own_app_.reset();
}

// ---- Mirrors --------------------------------------------------------------

QtDisplay::Mirror *QtDisplay::Find(HWND hwnd) {
  auto it = mirrors_.find(hwnd);
  if (it == mirrors_.end()) return nullptr;
  if (!it->second.widget) {
    mirrors_.erase(it);
    return nullptr;
  }
  return &it->second;
}

QtDisplay::Mirror *QtDisplay::Ensure(HWND hwnd) {
  if (Mirror *m = Find(hwnd)) return m;
  WindowInfo info{};
  if (hwnd == 0 || !core_->QueryWindowInfo(hwnd, &info)) return nullptr;
  if (info.parent != 0 && info.parent != HWND_DESKTOP && Find(info.parent) == nullptr) {
    if (Ensure(info.parent) == nullptr) return nullptr;
  }
  Create(hwnd, info);
  Mirror *m = Find(hwnd);
  if (m != nullptr) ApplyAll(m);
  return m;
}

QWidget *QtDisplay::ParentWidgetFor(const WindowInfo &info) {
  if (info.parent == 0 || info.parent == HWND_DESKTOP) return nullptr;
  Mirror *parent = Find(info.parent);
  return parent != nullptr ? parent->widget.data() : nullptr;
}

void QtDisplay::Create(HWND hwnd, const WindowInfo &info) {
  QWidget *parent = ParentWidgetFor(info);
  Mirror m;
  m.hwnd = hwnd;
  m.kind = info.kind;
  m.parent = info.parent;
  m.style = info.style;
  QWidget *w = nullptr;
  switch (info.kind) {
    case WindowKind::kFrame: {
      auto *frame = new FrameWidget(this, hwnd);
      FrameInfo fi{};
      CoreFrame(core_, hwnd, &fi);
      m.frame_flags = fi.frame_flags;
      Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
      if (fi.frame_flags & FCF_TITLEBAR) flags |= Qt::WindowTitleHint;
      if (fi.frame_flags & FCF_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (fi.frame_flags & (FCF_MINBUTTON | FCF_HIDEBUTTON)) flags |= Qt::WindowMinimizeButtonHint;
      if (fi.frame_flags & FCF_MAXBUTTON) flags |= Qt::WindowMaximizeButtonHint;
      frame->setWindowFlags(flags);
      w = frame;
      break;
    }
    case WindowKind::kProgram:
    case WindowKind::kDialog: {
      auto *panel = new PanelWidget(this, hwnd, parent);
      if (parent == nullptr) panel->setWindowFlags(Qt::Dialog);
      if (auto *frame = dynamic_cast<FrameWidget *>(parent)) {
        frame->SetClient(panel);
        m.fills_parent = true;
      }
      if (dynamic_cast<NotebookWidget *>(parent) != nullptr) panel->hide();
      w = panel;
      break;
    }
    case WindowKind::kStatic: {
      auto *label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      w = label;
      break;
    }
    case WindowKind::kGroupBox: w = new GroupBoxWidget(parent); break;
    case WindowKind::kEntryField: w = new EntryWidget(&input_, hwnd, info.style, parent); break;
    case WindowKind::kPushButton:
      w = new ButtonWidget(&input_, hwnd, info.style, parent);
      m.notebook_button = (info.style & BS_NOTEBOOKBUTTON) != 0;
      if (m.notebook_button) w->hide();
      break;
    case WindowKind::kRadioButton: w = new RadioWidget(&input_, hwnd, parent); break;
    case WindowKind::kCheckBox: w = new CheckWidget(&input_, hwnd, parent); break;
    case WindowKind::kComboBox: w = new ComboWidget(&input_, hwnd, parent); break;
    case WindowKind::kSpinButton: w = new SpinWidget(&input_, hwnd, info.style, parent); break;
    case WindowKind::kMle: w = new MleWidget(&input_, hwnd, info.style, parent); break;
    case WindowKind::kNotebook: w = new NotebookWidget(&input_, hwnd, parent); break;
    case WindowKind::kHelpInstance: w = new HelpWidget(&input_, hwnd); break;
  }
  if (w == nullptr) return;
  w->setProperty(kHwndProperty, static_cast<uint>(hwnd));
  w->setProperty(kIdProperty, static_cast<uint>(info.id));
  w->setProperty(kKindProperty, KindName(info.kind));
  w->setObjectName(QStringLiteral("kivro-%1").arg(info.id));
  m.widget = w;
  if (info.kind == WindowKind::kFrame) MakeTray(&m);
  mirrors_[hwnd] = m;
}

void QtDisplay::Destroy(HWND hwnd) {
  auto it = mirrors_.find(hwnd);
  if (it == mirrors_.end()) return;
  QPointer<QWidget> w = it->second.widget;
  mirrors_.erase(it);
  if (w) {
    // The widget may be the one whose event is being handled further up.
    w->hide();
    w->deleteLater();
  }
}

void QtDisplay::ApplyAll(Mirror *m) {
  ApplyText(m);
  WindowInfo info{};
  if (core_->QueryWindowInfo(m->hwnd, &info)) m->widget->setEnabled(info.enabled);
  ApplyGeometry(m);
  ApplyVisibility(m);
  if (m->kind == WindowKind::kFrame) ApplyIcon(m);
  if (m->kind == WindowKind::kNotebook) ApplyNotebook(m);
  ApplyFocus(m);
}

// A logbook holds thousands of lines: the latest edits are enough when the
// widget has followed every one before them, and the whole text is read only
// otherwise (a new widget).
void QtDisplay::ApplyMle(Mirror *m) {
  auto *edit = static_cast<MleWidget *>(m->widget.data());
  MleChange change;
  if (!CoreMleChange(core_, m->hwnd, &change)) return;
  if (!edit->FollowChange(change)) {
    MleInfo mle;
    if (!CoreMle(core_, m->hwnd, &mle)) return;
    edit->ShowText(mle.text, mle.serial);
  }
  edit->ShowCursor(change.anchor, change.cursor);
}

void QtDisplay::ApplyText(Mirror *m) {
  if (m->kind == WindowKind::kMle) {
    ApplyMle(m);
    return;
  }
  const std::string text = CoreDisplayText(core_, m->hwnd);
  const QString qtext = QString::fromStdString(text);
  QWidget *w = m->widget;
  switch (m->kind) {
    case WindowKind::kFrame:
      w->setWindowTitle(qtext);
      if (m->tray) m->tray->setToolTip(qtext);
      break;
    case WindowKind::kDialog:
      if (w->isWindow()) w->setWindowTitle(qtext);
      break;
    case WindowKind::kStatic: {
      // A label's mnemonic moves the focus on; QLabel underlines it only
      // for a buddy. The key itself is the window system's. The field it
      // labels is its buddy, for accessibility as well.
      auto *label = static_cast<QLabel *>(w);
      const bool marked = text.find('~') != std::string::npos;
      Mirror *field = m->labels != 0 ? Find(m->labels) : nullptr;
      label->setBuddy(field != nullptr ? field->widget.data() : marked ? label : nullptr);
      label->setText(QString::fromStdString(marked ? MnemonicToQt(text) : text));
      break;
    }
    case WindowKind::kGroupBox:
      static_cast<GroupBoxWidget *>(w)->SetTitle(QString::fromStdString(MnemonicToQt(text)));
      w->setAccessibleName(QString::fromStdString(StripMnemonic(text)));
      break;
    case WindowKind::kEntryField: static_cast<EntryWidget *>(w)->ShowText(text); break;
    case WindowKind::kPushButton:
    case WindowKind::kRadioButton:
    case WindowKind::kCheckBox: {
      auto *button = static_cast<QAbstractButton *>(w);
      button->setText(QString::fromStdString(MnemonicToQt(text)));
      if (m->kind != WindowKind::kPushButton) {
        const QSignalBlocker block(button);
        button->setCheckable(true);
        button->setChecked(core_->QueryCheckState(m->hwnd) != 0);
      }
      break;
    }
    case WindowKind::kComboBox: {
      ListInfo list;
      if (CoreList(core_, m->hwnd, &list)) {
        static_cast<ComboWidget *>(w)->ShowList(list.items, list.selection, text);
      }
      break;
    }
    case WindowKind::kSpinButton: {
      SpinInfo spin;
      if (CoreSpin(core_, m->hwnd, &spin)) static_cast<SpinWidget *>(w)->ShowItems(spin.items, spin.index);
      break;
    }
    default: break;
  }
}

void QtDisplay::ApplyGeometry(Mirror *m) {
  if (m->kind == WindowKind::kFrame || m->kind == WindowKind::kHelpInstance) {
    if (m->kind == WindowKind::kFrame) ApplyFrame(m);
    return;
  }
  Mirror *parent = Find(m->parent);
  if (m->notebook_button || parent == nullptr) {
    if (parent == nullptr && m->kind == WindowKind::kDialog) ApplyFrame(m);
    return;
  }
  if (parent->kind == WindowKind::kNotebook || parent->kind == WindowKind::kFrame) return;
  WindowInfo info{}, pinfo{};
  if (!core_->QueryWindowInfo(m->hwnd, &info) || !core_->QueryWindowInfo(m->parent, &pinfo)) return;
  QWidget *w = m->widget;
  QWidget *parent_widget = parent->widget;
  if (w == nullptr || parent_widget == nullptr) return;
  m->fills_parent = info.x == 0 && info.y == 0 && info.cx == pinfo.cx && info.cy == pinfo.cy;
  if (m->fills_parent) {
    w->setGeometry(parent_widget->rect());
    return;
  }
  TopLeftRect r{info.x, info.top, info.cx, info.cy};
  if (IsRowControl(m->kind)) {
    const QSize hint = w->sizeHint();
    const LONG row = m->kind == WindowKind::kComboBox ? std::min(info.cy, char_height_) : info.cy;
    const LONG height =
        RowHeight(row, hint.height(), w->minimumSizeHint().height(),
                  RoomAround(TopLeftRect{info.x, info.top, info.cx, row}, SiblingRows(m->hwnd, m->parent)));
    r = RowPlacement(info.x, info.top, info.cx, row, height);
    if (m->kind == WindowKind::kStatic || m->kind == WindowKind::kRadioButton || m->kind == WindowKind::kCheckBox) {
      r.width = std::max<LONG>(r.width, hint.width());
    }
  }
  m->grows = m->kind == WindowKind::kMle && parent->kind == WindowKind::kDialog;
  if (m->grows) {
    // A larger page gives its extra width and height to the logbook; every
    // other control keeps its place.
    m->natural = QRect(r.x, r.y, r.width, r.height);
    const QSize need = PageContent(m->parent);
    r.width += std::max(0, parent_widget->width() - need.width());
    r.height += std::max(0, parent_widget->height() - need.height());
  }
  w->setGeometry(r.x, r.y, r.width, r.height);
}

std::vector<TopLeftRect> QtDisplay::SiblingRows(HWND self, HWND parent) {
  // Where the other controls stand in the template; a group box only frames
  // them, and notebook buttons stand in the notebook's button area.
  std::vector<TopLeftRect> rows;
  for (HWND child : CoreChildren(core_, parent)) {
    WindowInfo info{};
    if (child == self || !core_->QueryWindowInfo(child, &info) || info.kind == WindowKind::kGroupBox) continue;
    if (info.kind == WindowKind::kPushButton && (info.style & BS_NOTEBOOKBUTTON)) continue;
    const LONG cy = info.kind == WindowKind::kComboBox ? std::min(info.cy, char_height_) : info.cy;
    rows.push_back(TopLeftRect{info.x, info.top, info.cx, cy});
  }
  return rows;
}

void QtDisplay::PanelResized(HWND panel) {
  Mirror *p = Find(panel);
  QWidget *panel_widget = p == nullptr ? nullptr : p->widget.data();
  if (panel_widget == nullptr) return;
  const QRect area = panel_widget->rect();
  std::vector<HWND> growing;
  for (auto &[hwnd, m] : mirrors_) {
    QWidget *w = m.widget;
    if (m.parent == panel && m.fills_parent && w != nullptr && m.kind != WindowKind::kProgram) {
      w->setGeometry(area);
    }
    if (m.parent == panel && m.grows && w != nullptr) growing.push_back(hwnd);
  }
  for (HWND hwnd : growing) {
    if (Mirror *m = Find(hwnd)) ApplyGeometry(m);
  }
}

void QtDisplay::ApplyVisibility(Mirror *m) {
  if (m->kind == WindowKind::kFrame) {
    ApplyFrame(m);
    return;
  }
  if (m->kind == WindowKind::kHelpInstance) {
    ApplyHelp(m);
    return;
  }
  Mirror *parent = Find(m->parent);
  if (parent == nullptr) {
    if (m->kind == WindowKind::kDialog) ApplyFrame(m);
    return;
  }
  // The notebook shows its pages and the top page's buttons.
  if (m->notebook_button || parent->kind == WindowKind::kNotebook) return;
  WindowInfo info{};
  QWidget *w = m->widget;
  if (w != nullptr && core_->QueryWindowInfo(m->hwnd, &info)) w->setVisible(info.visible);
}

void QtDisplay::ApplyFocus(Mirror *m) {
  WindowInfo info{};
  if (!core_->QueryWindowInfo(m->hwnd, &info)) return;
  QWidget *target = m->widget;
  if (m->kind == WindowKind::kNotebook) target = static_cast<NotebookWidget *>(target)->tabs()->tabBar();
  if (info.focused) {
    // A focus the keyboard moved shows its frame, as after Qt's own Tab; one
    // the pointer moved does not.
    const CoreInput::Origin origin = input_.origin();
    if (origin != CoreInput::Origin::kProgram) {
      target->window()->setAttribute(Qt::WA_KeyboardFocusChange, origin == CoreInput::Origin::kKeyboard);
    }
    if (QApplication::focusWidget() != target) {
      target->setFocus(origin == CoreInput::Origin::kKeyboard  ? Qt::ShortcutFocusReason
                       : origin == CoreInput::Origin::kPointer ? Qt::MouseFocusReason
                                                               : Qt::OtherFocusReason);
    }
    if (origin != CoreInput::Origin::kProgram) target->window()->update();
  } else if (target->hasFocus()) {
    target->clearFocus();
  }
}

void QtDisplay::ApplyFrame(Mirror *m) {
  WindowInfo info{};
  if (!core_->QueryWindowInfo(m->hwnd, &info)) return;
  QWidget *w = m->widget;
  FrameInfo fi{};
  const bool is_frame = m->kind == WindowKind::kFrame && CoreFrame(core_, m->hwnd, &fi);
  LONG x = info.x, y = info.y, cx = info.cx, cy = info.cy;
  if (is_frame && (fi.state & (SWP_MINIMIZE | SWP_MAXIMIZE))) {
    x = fi.restore_x;
    y = fi.restore_y;
    cx = fi.restore_cx;
    cy = fi.restore_cy;
  }
  const Decorations d = is_frame ? FrameDecorations(fi.frame_flags) : Decorations{};
  LONG client_cx = 0, client_cy = 0;
  ClientSizeOf(d, cx, cy, &client_cx, &client_cy);
  const TopLeftRect place = DesktopToScreen(x, y, cx, cy, desktop_cy_);
  if (cx > 0 && cy > 0) {
    if (w->isVisible() && (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
      // Qt keeps the normal geometry of a minimised or maximised window itself.
    } else {
      if (report_positions_ && w->pos() != QPoint(place.x, place.y)) w->move(place.x, place.y);
      if (w->size() != QSize(client_cx, client_cy)) w->resize(client_cx, client_cy);
    }
  }
  const ULONG state = is_frame ? fi.state & (SWP_MINIMIZE | SWP_MAXIMIZE) : 0;
  if (!info.visible) {
    if (w->isVisible()) w->hide();
  } else if (state & SWP_MINIMIZE) {
    if (!w->isVisible() || !(w->windowState() & Qt::WindowMinimized)) w->showMinimized();
  } else if (state & SWP_MAXIMIZE) {
    if (!w->isVisible() || !(w->windowState() & Qt::WindowMaximized)) w->showMaximized();
  } else if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) {
    w->showNormal();
  } else if (!w->isVisible()) {
    w->show();
  }
  const bool opened = is_frame && fi.open_count != m->applied_open_count;
  if (is_frame) m->applied_open_count = fi.open_count;
  const bool became_active = is_frame && fi.active && (!m->applied_visible || opened);
  m->applied_visible = info.visible && (!is_frame || fi.active);
  if (info.visible && became_active && !(state & SWP_MINIMIZE)) {
    w->raise();
    w->activateWindow();
  }
}

void QtDisplay::ApplyIcon(Mirror *m) {
  FrameInfo fi{};
  if (!CoreFrame(core_, m->hwnd, &fi)) return;
  // Every rendering the pointer has, so that the title bar, the task bar and
  // the tray each take the size they draw.
  QIcon icon;
  if (const PointerResource *pointer = fi.icon != 0 ? core_->QueryPointer(fi.icon) : nullptr) {
    QPixmap pixmap;
    if ((pointer->images == nullptr || pointer->image_count == 0) && pointer->png32 != nullptr &&
        pixmap.loadFromData(pointer->png32, static_cast<uint>(pointer->png32_size), "PNG")) {
      icon.addPixmap(pixmap);
    }
    for (ULONG i = 0; pointer->images != nullptr && i < pointer->image_count; ++i) {
      const PointerImage &image = pointer->images[i];
      if (pixmap.loadFromData(image.png, static_cast<uint>(image.png_size), "PNG")) icon.addPixmap(pixmap);
    }
  }
  m->widget->setWindowIcon(icon);
  if (m->tray) {
    m->tray->setIcon(icon);
    if (!icon.isNull() && QSystemTrayIcon::isSystemTrayAvailable()) m->tray->show();
  }
}

QSize QtDisplay::PageContent(HWND page) {
  int right = 0, bottom = 0;
  int left = -1, top = -1;
  for (HWND child : CoreChildren(core_, page)) {
    Mirror *c = Find(child);
    QWidget *w = c == nullptr ? nullptr : c->widget.data();
    if (w == nullptr || c->notebook_button || w->isHidden()) continue;
    const QRect g = c->grows ? c->natural : w->geometry();
    right = std::max(right, g.right() + 1);
    bottom = std::max(bottom, g.bottom() + 1);
    left = left < 0 ? g.left() : std::min(left, g.left());
    top = top < 0 ? g.top() : std::min(top, g.top());
  }
  if (left < 0) return QSize(0, 0);
  return QSize(right + std::max(left, 0), bottom + std::max(top, 0));
}

void QtDisplay::ApplyNotebook(Mirror *m) {
  NotebookInfo ni;
  if (!CoreNotebook(core_, m->hwnd, &ni)) return;
  std::vector<NotebookWidget::Page> pages;
  for (const auto &page : ni.pages) {
    Mirror *window = page.window != 0 ? Ensure(page.window) : nullptr;
    pages.push_back({page.id, QString::fromStdString(page.tab_text),
                     window != nullptr ? window->widget.data() : nullptr,
                     page.window != 0 ? PageContent(page.window) : QSize(0, 0)});
  }
  // The buttons stand in the order of their places in the page's template;
  // those placed in its right half go to the right end of the button area.
  struct Placed {
    LONG x;
    NotebookWidget::Button button;
  };
  std::vector<Placed> placed;
  for (HWND button : ni.buttons) {
    Mirror *b = Ensure(button);
    WindowInfo info{};
    if (b == nullptr || !core_->QueryWindowInfo(button, &info)) continue;
    const LONG half = PageContent(info.parent).width() / 2;
    placed.push_back({info.x, {b->widget, half > 0 && info.x >= half}});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.x < b.x; });
  std::vector<NotebookWidget::Button> buttons;
  for (const Placed &p : placed) buttons.push_back(p.button);
  static_cast<NotebookWidget *>(m->widget.data())->ShowPages(pages, ni.top_page, buttons);
}

void QtDisplay::ApplyHelp(Mirror *m) {
  HelpInfo help;
  if (!CoreHelp(core_, m->hwnd, &help)) return;
  auto *w = static_cast<HelpWidget *>(m->widget.data());
  if (help.shown_panel == 0) {
    w->hide();
    return;
  }
  w->ShowPanel(QString::fromStdString(help.window_title), QString::fromStdString(help.panel.title),
               help.panel.paragraphs);
  w->show();
  w->raise();
  w->activateWindow();
}

void QtDisplay::ScheduleFocusSync() {
  QTimer::singleShot(0, this, [this] { SyncFocus(); });
}

void QtDisplay::SyncFocus() {
  // An open list or a message box holds Qt's focus for the moment.
  if (core_ == nullptr || QApplication::activePopupWidget() != nullptr ||
      QApplication::activeModalWidget() != nullptr) {
    return;
  }
  for (auto &[hwnd, m] : mirrors_) {
    WindowInfo info{};
    if (m.widget && core_->QueryWindowInfo(hwnd, &info) && info.focused) {
      ApplyFocus(&m);
      return;
    }
  }
  // No window of ours holds the focus: neither does a widget.
  QWidget *focus = QApplication::focusWidget();
  if (focus != nullptr && HwndOf(focus) != 0) focus->clearFocus();
}

void QtDisplay::LabelFields(HWND dialog) {
  // Each field is named by the text that labels it on the page, as a
  // screen reader user needs: a static text becomes its buddy (which gives
  // the labelled-by relation too), a button's text its name.
  std::vector<HWND> children;
  std::vector<LabelPlace> places;
  for (HWND child : CoreChildren(core_, dialog)) {
    WindowInfo info{};
    Mirror *c = Find(child);
    if (c == nullptr || c->notebook_button || !core_->QueryWindowInfo(child, &info)) continue;
    const LONG cy = info.kind == WindowKind::kComboBox ? std::min(info.cy, char_height_) : info.cy;
    const bool is_label =
        info.kind == WindowKind::kStatic || info.kind == WindowKind::kRadioButton || info.kind == WindowKind::kCheckBox;
    const bool wants_label = info.kind == WindowKind::kEntryField || info.kind == WindowKind::kComboBox ||
                             info.kind == WindowKind::kSpinButton || info.kind == WindowKind::kMle;
    children.push_back(child);
    places.push_back({TopLeftRect{info.x, info.top, info.cx, cy}, is_label, wants_label});
  }
  const std::vector<int> labels = PairLabels(places);
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (labels[i] < 0) continue;
    Mirror *field = Find(children[i]);
    Mirror *label = Find(children[static_cast<std::size_t>(labels[i])]);
    if (field == nullptr || label == nullptr) continue;
    const QString name = QString::fromStdString(StripMnemonic(CoreDisplayText(core_, label->hwnd)));
    if (field->widget->accessibleName() != name) field->widget->setAccessibleName(name);
    if (label->kind == WindowKind::kStatic && label->labels != field->hwnd) {
      label->labels = field->hwnd;
      ApplyText(label);
    }
  }
}

void QtDisplay::ScheduleLayout() {
  if (layout_scheduled_) return;
  layout_scheduled_ = true;
  QTimer::singleShot(0, this, [this] { LayoutPass(); });
}

void QtDisplay::LayoutPass() {
  layout_scheduled_ = false;
  if (core_ == nullptr) return;
  std::vector<HWND> notebooks, frames, rows, dialogs;
  for (auto &[hwnd, m] : mirrors_) {
    if (!m.widget) continue;
    if (m.kind == WindowKind::kNotebook) notebooks.push_back(hwnd);
    if (m.kind == WindowKind::kFrame) frames.push_back(hwnd);
    if (IsRowControl(m.kind) && !m.notebook_button) rows.push_back(hwnd);
  }
  // A growing field's room follows the rows' places.
  for (auto &[hwnd, m] : mirrors_) {
    if (m.widget && m.grows) rows.push_back(hwnd);
  }
  // A row's room depends on the controls around it, which a dialog creates
  // after it.
  for (HWND hwnd : rows) {
    if (Mirror *m = Find(hwnd)) ApplyGeometry(m);
  }
  for (HWND hwnd : notebooks) {
    if (Mirror *m = Find(hwnd)) ApplyNotebook(m);
  }
  for (auto &[hwnd, m] : mirrors_) {
    if (m.widget && m.kind == WindowKind::kDialog) dialogs.push_back(hwnd);
  }
  for (HWND hwnd : dialogs) LabelFields(hwnd);
  // A frame never gets smaller than its contents need.
  for (HWND hwnd : frames) {
    FrameInfo fi{};
    Mirror *m = Find(hwnd);
    if (m == nullptr || !CoreFrame(core_, hwnd, &fi) || fi.client == 0) continue;
    QSize need(0, 0);
    for (auto &[child, c] : mirrors_) {
      if (c.parent == fi.client && c.fills_parent && c.widget) {
        need = need.expandedTo(c.widget->minimumSizeHint());
      }
    }
    if (m->widget->minimumSize() != need) m->widget->setMinimumSize(need);
  }
}

// ---- Changes from the core ------------------------------------------------

void QtDisplay::Changed(HWND hwnd, DisplayChange change) {
  if (core_ == nullptr) return;
  changed_since_busy_ = true;
  const bool was_applying = input_.applying();
  input_.SetApplying(true);
  if (change == DisplayChange::kDestroyed) {
    Destroy(hwnd);
  } else if (Mirror *m = Ensure(hwnd)) {
    switch (change) {
      case DisplayChange::kCreated: break;  // Ensure applied everything
      case DisplayChange::kVisibility: ApplyVisibility(m); break;
      case DisplayChange::kGeometry: ApplyGeometry(m); break;
      case DisplayChange::kText:
      case DisplayChange::kCheck:
      case DisplayChange::kListItems:
      case DisplayChange::kSpin:
      case DisplayChange::kMleText:
      case DisplayChange::kMleSelection: ApplyText(m); break;
      case DisplayChange::kEnabled: {
        WindowInfo info{};
        if (core_->QueryWindowInfo(hwnd, &info)) m->widget->setEnabled(info.enabled);
        break;
      }
      case DisplayChange::kFocus: ApplyFocus(m); break;
      case DisplayChange::kNotebookPages:
      case DisplayChange::kNotebookTop:
        if (m->kind == WindowKind::kNotebook) ApplyNotebook(m);
        break;
      case DisplayChange::kFrameState: ApplyFrame(m); break;
      case DisplayChange::kIcon:
        if (m->kind == WindowKind::kFrame) ApplyIcon(m);
        break;
      case DisplayChange::kRepaint: m->widget->update(); break;
      case DisplayChange::kHelpPanel:
        if (m->kind == WindowKind::kHelpInstance) ApplyHelp(m);
        break;
      case DisplayChange::kDestroyed: break;
    }
  }
  input_.SetApplying(was_applying);
  ScheduleLayout();
}

// ---- The user's actions on frames -----------------------------------------

void QtDisplay::FrameClosedByUser(HWND frame) { input_.Close(frame); }

void QtDisplay::FrameStateChangedByUser(HWND frame) {
  QTimer::singleShot(0, this, [this, frame] {
    Mirror *m = Find(frame);
    FrameInfo fi{};
    QWidget *w = m == nullptr ? nullptr : m->widget.data();
    if (w == nullptr || !CoreFrame(core_, frame, &fi) || !w->isVisible()) return;
    const Qt::WindowStates qt_state = w->windowState();
    if ((qt_state & Qt::WindowMinimized) && !(fi.state & SWP_MINIMIZE)) {
      // Qt's minimise button stands for a hide button where the tray can
      // bring the frame back (restore shows a hidden frame); without a tray
      // only the task bar can, so the frame is minimised.
      const bool tray_reopens = m->tray != nullptr && m->tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
      if ((fi.frame_flags & FCF_HIDEBUTTON) && tray_reopens) {
        input_.Hide(frame);
      } else {
        input_.Minimize(frame);
      }
    } else if ((qt_state & Qt::WindowMaximized) && !(qt_state & Qt::WindowMinimized) && !(fi.state & SWP_MAXIMIZE)) {
      input_.Maximize(frame);
    } else if (!(qt_state & (Qt::WindowMinimized | Qt::WindowMaximized)) &&
               (fi.state & (SWP_MINIMIZE | SWP_MAXIMIZE))) {
      input_.Restore(frame);
    }
  });
}

void QtDisplay::FrameGeometryChangedByUser(HWND frame) {
  QTimer::singleShot(0, this, [this, frame] {
    Mirror *m = Find(frame);
    WindowInfo info{};
    FrameInfo fi{};
    if (m == nullptr || !core_->QueryWindowInfo(frame, &info) || !CoreFrame(core_, frame, &fi)) {
      return;
    }
    QWidget *w = m->widget;
    if (w == nullptr || !w->isVisible() || (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) ||
        (fi.state & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_HIDE))) {
      return;
    }
    const Decorations d = FrameDecorations(fi.frame_flags);
    LONG cx = 0, cy = 0;
    OuterSizeOf(d, w->width(), w->height(), &cx, &cy);
    LONG x = info.x, y = info.y;
    if (report_positions_) {
      const QPoint top_left = w->frameGeometry().topLeft();
      ScreenToDesktop(TopLeftRect{top_left.x(), top_left.y(), cx, cy}, desktop_cy_, &x, &y);
    } else {
      y = info.y + info.cy - cy;  // the top edge stays where it was
    }
    if (x == info.x && y == info.y && cx == info.cx && cy == info.cy) return;
    input_.Resize(frame, x, y, cx, cy);
  });
}

void QtDisplay::OpenFrame(HWND frame) {
  Mirror *m = Find(frame);
  WindowInfo info{};
  FrameInfo fi{};
  if (m == nullptr || !core_->QueryWindowInfo(frame, &info) || !CoreFrame(core_, frame, &fi)) return;
  if (!info.visible || (fi.state & (SWP_MINIMIZE | SWP_HIDE))) input_.Restore(frame);
  if (Find(frame) == nullptr) return;
  m->widget->raise();
  m->widget->activateWindow();
}

void QtDisplay::MakeTray(Mirror *m) {
  if (!(m->frame_flags & FCF_TASKLIST)) return;
  auto *frame = m->widget.data();
  const HWND hwnd = m->hwnd;
  auto *tray = new QSystemTrayIcon(frame);
  tray->setObjectName("kivro-tray");
  FrameInfo fi{};
  CoreFrame(core_, hwnd, &fi);
  UseQtTranslations(fi.language);
  auto text_or = [](const std::string &text, const char *english) {
    return QString::fromStdString(MnemonicToQt(text.empty() ? std::string(english) : text));
  };
  auto *menu = new QMenu(frame);
  menu->setObjectName("kivro-tray-menu");
  QAction *open = menu->addAction(text_or(fi.open_text, "Open"));
  open->setObjectName("kivro-tray-open");
  QAction *close = menu->addAction(text_or(fi.close_text, "Close"));
  close->setObjectName("kivro-tray-close");
  connect(open, &QAction::triggered, this, [this, hwnd] { OpenFrame(hwnd); });
  connect(close, &QAction::triggered, this, [this, hwnd] { input_.Close(hwnd); });
  connect(tray, &QSystemTrayIcon::activated, this, [this, hwnd](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) OpenFrame(hwnd);
  });
  tray->setContextMenu(menu);
  m->tray = tray;
  if ((m->frame_flags & FCF_HIDEBUTTON) && !QSystemTrayIcon::isSystemTrayAvailable()) {
    Diagnose(
        "started hidden, and this desktop has no system tray to open the window "
        "from; start kivro again to open it");
  }
}

void QtDisplay::UseQtTranslations(const std::string &language) {
  // Qt's own texts (a field's context menu, message box buttons) in the
  // language of the program's texts, from Qt's translations where installed.
  if (language.empty() || language == "en" || language == qt_language_) return;
  auto translator = std::make_unique<QTranslator>();
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(language), dir)) {
    Diagnose("Qt's texts stay English: no translation \"%s\" in %s", language.c_str(), dir.toLocal8Bit().constData());
    qt_language_ = language;
    return;
  }
  if (qt_translator_) QCoreApplication::removeTranslator(qt_translator_.get());
  qt_translator_ = std::move(translator);
  QCoreApplication::installTranslator(qt_translator_.get());
  qt_language_ = language;
}

// ---- Input from Qt --------------------------------------------------------

HWND QtDisplay::HwndOf(QObject *object) const {
  const QVariant v = object != nullptr ? object->property(kHwndProperty) : QVariant();
  return v.isValid() ? static_cast<HWND>(v.toUInt()) : 0;
}

bool QtDisplay::IsMirroredWindow(QObject *object) const {
  auto *w = qobject_cast<QWidget *>(object);
  if (w == nullptr) return false;
  QWidget *window = w->window();
  return HwndOf(window) != 0 && dynamic_cast<HelpWidget *>(window) == nullptr;
}

bool QtDisplay::eventFilter(QObject *watched, QEvent *event) {
  // While the core is busy the windows only draw.
  if (busy_depth_ > 0 && IsUserInput(event->type()) && IsMirroredWindow(watched)) return true;
  switch (event->type()) {
    case QEvent::FocusIn: {
      const HWND hwnd = HwndOf(watched);
      if (hwnd == 0) return false;
      if (input_.applying()) return false;  // the window system's own focus being shown
      if (UserFocusReason(static_cast<QFocusEvent *>(event)->reason()) && busy_depth_ == 0) {
        input_.Focus(hwnd);
      } else {
        // Qt moved the focus on its own (a window became active): the window
        // system's focus stands.
        ScheduleFocusSync();
      }
      return false;
    }
    case QEvent::ShortcutOverride:
      // Mnemonics and accelerators are the window system's: Qt's own
      // shortcuts never fire inside its windows.
      if (!IsMirroredWindow(watched)) return false;
      event->accept();
      return true;
    case QEvent::KeyPress: {
      if (!IsMirroredWindow(watched)) return false;
      auto *key_event = static_cast<QKeyEvent *>(event);
      USHORT fs = 0, key = 0;
      if (!TranslateKey(key_event, &fs, &key)) return false;
      const bool taken = input_.Key(fs, key);
      // Tab always belongs to the window system, which moves the focus.
      return taken || (key == VK_TAB && (fs & AF_VIRTUALKEY));
    }
    default: return false;
  }
}

// ---- The loop ------------------------------------------------------------

void QtDisplay::Wake() {
  woken_ = true;
  if (wake_notifier_) wake_notifier_->setEnabled(false);
  if (wait_loop_ != nullptr) wait_loop_->exit();
}

void QtDisplay::WaitForEvents() {
  if (core_ == nullptr) return;
  woken_ = false;
  if (core_->wake_fd >= 0) {
    pollfd fd{core_->wake_fd, POLLIN, 0};
    if (poll(&fd, 1, 0) > 0) return;
  }
  // Finish what the changes since the last wait asked for before sleeping.
  QCoreApplication::sendPostedEvents();
  if (woken_) return;
  if (wake_notifier_) wake_notifier_->setEnabled(true);
  QEventLoop loop;
  QEventLoop *outer = wait_loop_;
  wait_loop_ = &loop;
  if (!woken_) loop.exec();
  wait_loop_ = outer;
  if (wake_notifier_) wake_notifier_->setEnabled(false);
}

bool QtDisplay::ShowNotification(HWND frame, PCSZ title, PCSZ text) {
  if (core_ == nullptr || Find(frame) == nullptr) return false;
  if (!notifications_) {
    notifications_ = std::make_unique<Notifications>([this](HWND f) { OpenFrame(f); });
  }
  FrameInfo fi{};
  CoreFrame(core_, frame, &fi);
  const QString open = QString::fromStdString(StripMnemonic(fi.open_text.empty() ? "Open" : fi.open_text));
  return notifications_->Show(frame, QString::fromUtf8(title), QString::fromUtf8(text), open);
}

int QtDisplay::BusyWait(pollfd *fds, nfds_t count, int timeout_ms) {
  if (core_ == nullptr || fds == nullptr || count == 0) return ::poll(fds, count, timeout_ms);
  auto ready_now = [fds, count] { return ::poll(fds, count, 0); };
  if (busy_depth_++ == 0) input_.SetBusy(true);
  // One transaction waits several times; the cursor stays busy from its
  // first wait until the loop runs again after its last.
  if (!busy_cursor_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busy_cursor_ = true;
  }
  // What the program changed before it began to wait (the state word, say)
  // is drawn now: a request that waits goes out only after it.
  if (changed_since_busy_) {
    changed_since_busy_ = false;
    for (auto &[hwnd, m] : mirrors_) {
      QWidget *w = m.widget;
      if (w != nullptr && w->isWindow() && w->isVisible()) w->repaint();
    }
  }
  QCoreApplication::processEvents();
  int result = ready_now();
  if (result == 0) {
    QEventLoop loop;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].fd < 0) continue;
      for (const auto &[bits, type] :
           {std::pair{short(POLLIN), QSocketNotifier::Read}, std::pair{short(POLLOUT), QSocketNotifier::Write}}) {
        if ((fds[i].events & bits) == 0) continue;
        notifiers.push_back(std::make_unique<QSocketNotifier>(fds[i].fd, type));
        connect(notifiers.back().get(), &QSocketNotifier::activated, &loop, [&loop] { loop.exit(); });
      }
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(); });
    if (timeout_ms >= 0) timer.start(timeout_ms);
    loop.exec();
    result = ready_now();
  }
  if (--busy_depth_ == 0) {
    QTimer::singleShot(0, this, [this] {
      if (busy_depth_ != 0 || !busy_cursor_) return;
      QApplication::restoreOverrideCursor();
      busy_cursor_ = false;
    });
    input_.SetBusy(false);
    // A click meanwhile may have moved Qt's focus; the window system's stands.
    ScheduleFocusSync();
  }
  return result;
}

bool QtDisplay::IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod: return true;
    default: return false;
  }
}

}  // namespace kivro_qt
