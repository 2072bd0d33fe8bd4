// SPDX-License-Identifier: GPL-2.0-or-later
// The mirrors of the window system's windows: a widget made for each window
// when the display first hears of it, its text, checks, lists, visibility,
// focus, notebook pages and help panel applied on each change, and the
// widget let go when the window is destroyed.
#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/pm-qt/core_queries.h"
#include "platform/pm-qt/layout.h"
#include "platform/pm-qt/mle_widget.h"
#include "platform/pm-qt/notebook_widget.h"
#include "platform/pm-qt/qt_display.h"
#include "platform/pm-qt/widget_properties.h"
#include "platform/pm-qt/widgets.h"

namespace kivro_qt {
namespace {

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

}  // namespace

QtDisplay::Mirror *QtDisplay::Find(HWND hwnd) {
  auto it = mirrors_.find(hwnd);
  if (it == mirrors_.end()) return nullptr;
  if (!it->second.widget) {
    Forget(hwnd);
    return nullptr;
  }
  return &it->second;
}

QWidget *QtDisplay::WidgetOf(HWND hwnd) {
  Mirror *m = Find(hwnd);
  return m != nullptr ? m->widget.data() : nullptr;
}

void QtDisplay::Forget(HWND hwnd) {
  mirrors_.erase(hwnd);
  frames_.Remove(hwnd);
  layout_.Remove(hwnd);
}

// Returns the window's mirror, making it and any missing ancestors first. Null means that the core
// doesn't know the window, that it waits on a hidden page, or that no widget could be made for it
// or an ancestor.
QtDisplay::Mirror *QtDisplay::Ensure(HWND hwnd) {
  if (Mirror *m = Find(hwnd)) return m;
  WindowInfo info{};
  if (hwnd == 0 || !core_->QueryWindowInfo(hwnd, &info)) return nullptr;
  // Changes to such a window are dropped meanwhile. Nothing is lost, since ApplyAll reads the
  // whole state from the core once the page is mirrored.
  if (pages_deferred_ && OnHiddenPage(hwnd, info)) return nullptr;
  // The parent's widget must exist before Create, which hands it to the new widget's constructor.
  // Making a notebook page also makes the windows on it, so this window is looked up again, or it
  // would get a second widget.
  if (info.parent != 0 && info.parent != HWND_DESKTOP && Find(info.parent) == nullptr) {
    if (Ensure(info.parent) == nullptr) return nullptr;
    if (Mirror *m = Find(hwnd)) return m;  // made with its page
  }
  Create(hwnd, info);
  // The entry is in mirrors_ before ApplyAll runs. For a notebook, ApplyAll calls Ensure on the
  // pages, and each page must find its parent here instead of making it again. The pointer is used
  // after those insertions, so mirrors_ must keep its entries in place when it grows.
  Mirror *m = Find(hwnd);
  if (m == nullptr) return nullptr;
  ApplyAll(m);
  // A page comes with all its windows: none of them was mirrored while the
  // page waited.
  if (const Mirror *parent = Find(info.parent); parent != nullptr && parent->kind == WindowKind::kNotebook) {
    EnsureTree(hwnd);
  }
  return m;
}

// Goes depth first, parents before children. A child that gets no mirror ends its branch, so
// nothing below it is tried.
void QtDisplay::EnsureTree(HWND parent) {
  for (HWND child : CoreChildren(core_, parent)) {
    if (Ensure(child) != nullptr) EnsureTree(child);
  }
}

// Climbs from the window to its nearest notebook, with hwnd as the child through which the climb
// arrives there. A field on the dialog of page 2, while page 1 is on top, arrives with that
// dialog, which isn't the top page's window, so the answer is true. An outer notebook is covered
// when Ensure goes on to the parents. A failed query counts as not hidden.
bool QtDisplay::OnHiddenPage(HWND hwnd, WindowInfo info) {
  // Under a notebook only its top page's window shows: any other window
  // there is a page turned away or a dialog not yet made a page.
  while (info.parent != 0 && info.parent != HWND_DESKTOP) {
    WindowInfo parent{};
    if (!core_->QueryWindowInfo(info.parent, &parent)) return false;
    if (parent.kind == WindowKind::kNotebook) {
      NotebookInfo ni;
      if (!CoreNotebook(core_, info.parent, &ni)) return false;
      return std::none_of(ni.pages.begin(), ni.pages.end(),
                          [&](const NotebookPageInfo &page) { return page.id == ni.top_page && page.window == hwnd; });
    }
    // hwnd must take the parent's handle before info is overwritten with the parent's own data.
    hwnd = info.parent;
    info = parent;
  }
  return false;
}

void QtDisplay::MirrorDeferredPages() {
  if (!pages_deferred_ || core_ == nullptr) return;
  // Cleared before the notebooks are applied, since Ensure would otherwise still refuse their
  // hidden pages. It also makes a second call return at once.
  pages_deferred_ = false;
  frame_awaits_paint_ = false;
  // ApplyNotebook adds mirrors for the pages, so the notebooks are collected before any is
  // applied.
  std::vector<HWND> notebooks;
  for (auto &[hwnd, m] : mirrors_) {
    if (m.widget && m.kind == WindowKind::kNotebook) notebooks.push_back(hwnd);
  }
  // The earlier value is restored at the end, not plain false, so a call made while changes are
  // already being applied doesn't end that state early.
  const bool was_applying = input_.applying();
  input_.SetApplying(true);
  for (HWND hwnd : notebooks) {
    if (Mirror *m = Find(hwnd)) ApplyNotebook(m);
  }
  input_.SetApplying(was_applying);
  ScheduleLayout();
}

QWidget *QtDisplay::ParentWidgetFor(const WindowInfo &info) {
  if (info.parent == 0 || info.parent == HWND_DESKTOP) return nullptr;
  return WidgetOf(info.parent);
}

void QtDisplay::Create(HWND hwnd, const WindowInfo &info) {
  QWidget *parent = ParentWidgetFor(info);
  Mirror m;
  m.hwnd = hwnd;
  m.kind = info.kind;
  m.parent = info.parent;
  m.style = info.style;
  bool fills_parent = false;  // sized with its parent
  FrameInfo fi{};
  const PointerResource *pointer = nullptr;
  QWidget *w = nullptr;
  switch (info.kind) {
    case WindowKind::kFrame: {
      auto *frame = new FrameWidget(this, hwnd);
      CoreFrame(core_, hwnd, &fi);
      // Its icon decodes while the rest of the window is built.
      pointer = fi.icon != 0 ? core_->QueryPointer(fi.icon) : nullptr;
      icons_.Prepare(pointer);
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
        fills_parent = true;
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
  if (info.kind == WindowKind::kFrame) MakeTray(hwnd, frames_.Add(hwnd, FrameMirror(w, fi.frame_flags, pointer)));
  mirrors_[hwnd] = m;
  layout_.Add(hwnd, fills_parent);
}

void QtDisplay::Destroy(HWND hwnd) {
  auto it = mirrors_.find(hwnd);
  if (it == mirrors_.end()) return;
  QPointer<QWidget> w = it->second.widget;
  if (it->second.caption) it->second.caption->deleteLater();
  Forget(hwnd);
  if (w) {
    // The widget may be the one whose event is being handled further up.
    w->hide();
    w->deleteLater();
  }
}

void QtDisplay::ApplyAll(Mirror *m) {
  ApplyText(m);
  WindowInfo info{};
  if (core_->QueryWindowInfo(m->hwnd, &info)) ApplyEnabled(m, info);
  ApplyGeometry(m);
  ApplyVisibility(m);
  if (FrameMirror *frame = frames_.Find(m->hwnd)) ApplyIcon(m->hwnd, frame);
  if (m->kind == WindowKind::kNotebook) ApplyNotebook(m);
  ApplyFocus(m);
}

void QtDisplay::ApplyEnabled(Mirror *m, const WindowInfo &info) {
  m->widget->setEnabled(info.enabled);
  if (m->kind == WindowKind::kEntryField) static_cast<EntryWidget *>(m->widget.data())->FollowStyle(info.style);
}

void QtDisplay::Changed(HWND hwnd, DisplayChange change) {
  if (core_ == nullptr) return;
  busy_wait_.NoteChange();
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
        if (core_->QueryWindowInfo(hwnd, &info)) ApplyEnabled(m, info);
        break;
      }
      case DisplayChange::kFocus: ApplyFocus(m); break;
      case DisplayChange::kNotebookPages:
      case DisplayChange::kNotebookTop:
        if (m->kind == WindowKind::kNotebook) ApplyNotebook(m);
        break;
      case DisplayChange::kFrameState: ApplyFrame(m); break;
      case DisplayChange::kIcon:
        if (FrameMirror *frame = frames_.Find(hwnd)) ApplyIcon(hwnd, frame);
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

// A logbook holds thousands of lines: the latest edits are enough when the
// widget has followed every one before them, and the whole text is read only
// otherwise (a new widget).
void QtDisplay::ApplyMle(Mirror *m) {
  auto *edit = static_cast<MleWidget *>(m->widget.data());
  MleChange change;
  if (!CoreMleChange(core_, m->hwnd, &change)) return;
  // A false result means the widget can't build on the text it holds, so the whole text is fetched
  // and shown with its serial.
  if (!edit->FollowChange(change)) {
    MleInfo mle;
    if (!CoreMle(core_, m->hwnd, &mle)) return;
    edit->ShowText(mle.text, mle.serial);
  }
  // The cursor comes after the text, because its positions refer to the text as changed.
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
      if (FrameMirror *frame = frames_.Find(m->hwnd); frame != nullptr && frame->has_tray()) {
        // The title, and below it what the program says of its state.
        FrameInfo fi{};
        const bool lines = CoreFrame(core_, m->hwnd, &fi) && !fi.tray_text.empty();
        frame->SetTrayToolTip(lines ? qtext + "\n" + QString::fromStdString(fi.tray_text) : qtext);
      }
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

// Frames, help windows and parentless dialogs have their own methods for this; only ordinary
// children follow the core's visible flag directly.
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
    // The window that gains the focus hears of it next and takes Qt's focus
    // straight from this one. Clearing it here first would tell a screen
    // reader that this one lost, regained and lost the focus (Qt reports a
    // cleared focus as a focus event of the widget); the focus is cleared
    // only if no window of ours takes it.
    ScheduleFocusSync();
  }
}

void QtDisplay::ScheduleFocusSync() {
  // Runs from the event loop, after the current event is done. With this as context, the call is
  // dropped if the display is destroyed first.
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
    // Only mirrored windows are looked at. If the focused window still waits on a hidden page, the
    // loop finds none and the code below clears the focus.
    if (m.widget && core_->QueryWindowInfo(hwnd, &info) && info.focused) {
      ApplyFocus(&m);
      return;
    }
  }
  // No window of ours holds the focus: neither does a widget.
  QWidget *focus = QApplication::focusWidget();
  // Limited to widgets that belong to a window of the core; a focus elsewhere in the application
  // stays.
  if (focus != nullptr && HwndOf(focus) != 0) focus->clearFocus();
}

// Ensures the page windows before measuring them, since PageContent counts only mirrored children.
// A page still deferred is passed with its tab text, a null widget and a size of 0 by 0, so its
// tab shows all the same.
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
    // With controls from x 10 to 289, PageContent gives a width of 290 + 10 = 300 and a half of
    // 150: a button at 150 goes right, one at 149 left. On a page without shown controls the half
    // is 0 and every button stays left.
    const LONG half = PageContent(info.parent).width() / 2;
    placed.push_back({info.x, {b->widget, half > 0 && info.x >= half}});
  }
  // Stable, so buttons at the same x keep the order the core lists them in.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.x < b.x; });
  std::vector<NotebookWidget::Button> buttons;
  for (const Placed &p : placed) buttons.push_back(p.button);
  static_cast<NotebookWidget *>(m->widget.data())->ShowPages(pages, ni.top_page, buttons);
}

void QtDisplay::ApplyHelp(Mirror *m) {
  HelpInfo help;
  if (!CoreHelp(core_, m->hwnd, &help)) return;
  auto *w = static_cast<HelpWidget *>(m->widget.data());
  FrameMirror *frame = frames_.Find(help.frame);
  if (help.shown_panel == 0) {
    const bool had_keyboard = w->isActiveWindow();
    w->hide();
    // Without a window manager nothing hands the keyboard on: it goes back
    // to the frame the help belongs to.
    QWidget *frame_widget = frame != nullptr ? frame->widget() : nullptr;
    if (had_keyboard && frame_widget != nullptr && frame_widget->isVisible()) frame_widget->activateWindow();
    return;
  }
  w->ShowPanel(QString::fromStdString(help.window_title), QString::fromStdString(help.panel.title),
               help.panel.paragraphs);
  // The help window is the program's: it carries the icon of its frame.
  if (frame != nullptr && frame->pointer() != nullptr) {
    w->setWindowIcon(icons_.Icon(frame->pointer()));
  }
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace kivro_qt
