// SPDX-License-Identifier: GPL-2.0-or-later
// Where the mirrored controls stand: each control at its template's place
// from its parent's top left, a row grown to the height its text needs, a
// dialog's logbook grown into the room beyond the controls, and the pass
// after a batch of changes that settles rows, notebooks, labels and the
// frames' least sizes.
#include <algorithm>
#include <vector>

#include <QLabel>
#include <QTimer>

#include "platform/pm-qt/core_queries.h"
#include "platform/pm-qt/layout.h"
#include "platform/pm-qt/qt_display.h"
#include "platform/pm-qt/widgets.h"

namespace kivro_qt {
namespace {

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
  const bool fills_parent = info.x == 0 && info.y == 0 && info.cx == pinfo.cx && info.cy == pinfo.cy;
  layout_.SetFillsParent(m->hwnd, fills_parent);
  if (fills_parent) {
    w->setGeometry(parent_widget->rect());
    return;
  }
  TopLeftRect r{info.x, info.top, info.cx, info.cy};
  if (IsRowControl(m->kind)) {
    const QSize hint = w->sizeHint();
    const LONG row = layout_.RowCy(m->kind, info.cy);
    const LONG height =
        RowHeight(row, hint.height(), w->minimumSizeHint().height(),
                  RoomAround(TopLeftRect{info.x, info.top, info.cx, row}, SiblingRows(m->hwnd, m->parent)));
    r = RowPlacement(info.x, info.top, info.cx, row, height);
    if (m->kind == WindowKind::kStatic || m->kind == WindowKind::kRadioButton || m->kind == WindowKind::kCheckBox) {
      r.width = std::max<LONG>(r.width, hint.width());
    }
  }
  const bool grows = m->kind == WindowKind::kMle && parent->kind == WindowKind::kDialog;
  layout_.SetGrows(m->hwnd, grows, QRect(r.x, r.y, r.width, r.height));
  if (grows) {
    // A larger page gives its extra width and height to the logbook; every
    // other control keeps its place.
    const QSize need = PageContent(m->parent);
    r.width += std::max(0, parent_widget->width() - need.width());
    r.height += std::max(0, parent_widget->height() - need.height());
  }
  // A control inside a group box is the group box's child in Qt.
  const QPoint holder = HolderOffset(w, parent_widget);
  w->setGeometry(r.x - holder.x(), r.y - holder.y(), r.width, r.height);
}

QPoint QtDisplay::HolderOffset(QWidget *w, QWidget *dialog_widget) {
  QWidget *holder = w->parentWidget();
  if (holder == nullptr || holder == dialog_widget || !dialog_widget->isAncestorOf(holder)) return QPoint(0, 0);
  return holder->mapTo(dialog_widget, QPoint(0, 0));
}

std::vector<TopLeftRect> QtDisplay::SiblingRows(HWND self, HWND parent) {
  // Where the other controls stand in the template; a group box only frames
  // them, and notebook buttons stand in the notebook's button area.
  std::vector<TopLeftRect> rows;
  for (HWND child : CoreChildren(core_, parent)) {
    WindowInfo info{};
    if (child == self || !core_->QueryWindowInfo(child, &info) || info.kind == WindowKind::kGroupBox) continue;
    if (info.kind == WindowKind::kPushButton && (info.style & BS_NOTEBOOKBUTTON)) continue;
    const LONG cy = layout_.RowCy(info.kind, info.cy);
    rows.push_back(TopLeftRect{info.x, info.top, info.cx, cy});
  }
  return rows;
}

void QtDisplay::PanelResized(HWND panel) {
  QWidget *panel_widget = WidgetOf(panel);
  if (panel_widget == nullptr) return;
  const QRect area = panel_widget->rect();
  std::vector<HWND> growing;
  for (auto &[hwnd, m] : mirrors_) {
    QWidget *w = m.widget;
    if (m.parent == panel && layout_.FillsParent(hwnd) && w != nullptr && m.kind != WindowKind::kProgram) {
      w->setGeometry(area);
    }
    if (m.parent == panel && layout_.Grows(hwnd) && w != nullptr) growing.push_back(hwnd);
  }
  for (HWND hwnd : growing) {
    if (Mirror *m = Find(hwnd)) ApplyGeometry(m);
  }
}

QSize QtDisplay::PageContent(HWND page) {
  QWidget *page_widget = WidgetOf(page);
  int right = 0, bottom = 0;
  int left = -1, top = -1;
  for (HWND child : CoreChildren(core_, page)) {
    Mirror *c = Find(child);
    QWidget *w = c == nullptr ? nullptr : c->widget.data();
    if (w == nullptr || page_widget == nullptr || c->notebook_button || w->isHidden()) continue;
    const QRect g = layout_.NeededPlace(child, w->geometry().translated(HolderOffset(w, page_widget)));
    right = std::max(right, g.right() + 1);
    bottom = std::max(bottom, g.bottom() + 1);
    left = left < 0 ? g.left() : std::min(left, g.left());
    top = top < 0 ? g.top() : std::min(top, g.top());
  }
  if (left < 0) return QSize(0, 0);
  return QSize(right + std::max(left, 0), bottom + std::max(top, 0));
}

void QtDisplay::ArrangeForReaders(HWND dialog) {
  // A screen reader walks the widget tree: each control stands in the group
  // box around it, in the order a reader's eye meets them, and each field is
  // named and labelled by the text that labels it on the page.
  QWidget *dialog_widget = WidgetOf(dialog);
  if (dialog_widget == nullptr) return;
  DialogControls controls;
  for (HWND child : CoreChildren(core_, dialog)) {
    WindowInfo info{};
    Mirror *c = Find(child);
    if (c == nullptr || !c->widget || c->notebook_button || !core_->QueryWindowInfo(child, &info)) continue;
    const LONG cy = layout_.RowCy(info.kind, info.cy);
    const TopLeftRect rect{info.x, info.top, info.cx, cy};
    const bool is_label =
        info.kind == WindowKind::kStatic || info.kind == WindowKind::kRadioButton || info.kind == WindowKind::kCheckBox;
    const bool wants_label = info.kind == WindowKind::kEntryField || info.kind == WindowKind::kComboBox ||
                             info.kind == WindowKind::kSpinButton || info.kind == WindowKind::kMle;
    controls.hwnds.push_back(child);
    controls.places.push_back({rect, is_label, wants_label});
    controls.rects.push_back(rect);
  }
  PutIntoGroups(dialog_widget, controls);
  LabelFields(controls);
  OrderForReading(controls);
}

void QtDisplay::PutIntoGroups(QWidget *dialog_widget, const DialogControls &controls) {
  std::vector<HWND> groups;
  std::vector<TopLeftRect> group_rects;
  for (std::size_t i = 0; i < controls.hwnds.size(); ++i) {
    Mirror *c = Find(controls.hwnds[i]);
    if (c != nullptr && c->kind == WindowKind::kGroupBox) {
      groups.push_back(controls.hwnds[i]);
      group_rects.push_back(controls.rects[i]);
    }
  }
  const std::vector<int> holders = ContainingGroups(group_rects, controls.rects);
  for (std::size_t i = 0; i < controls.hwnds.size(); ++i) {
    Mirror *c = Find(controls.hwnds[i]);
    QWidget *widget = c != nullptr && c->kind != WindowKind::kGroupBox ? c->widget.data() : nullptr;
    if (widget == nullptr) continue;
    QWidget *group_widget = holders[i] >= 0 ? WidgetOf(groups[static_cast<std::size_t>(holders[i])]) : nullptr;
    QWidget *holder = group_widget != nullptr ? group_widget : dialog_widget;
    if (widget->parentWidget() == holder) continue;
    widget->setParent(holder);
    if (QLabel *caption = c->caption.data(); caption != nullptr) caption->setParent(holder);
    ApplyGeometry(c);
    ApplyVisibility(c);
  }
}

void QtDisplay::LabelFields(const DialogControls &controls) {
  // Qt relates a field only to a label standing beside it whose buddy it
  // is: a field that a button labels gets a hidden label with the button's
  // text.
  const std::vector<int> labels = PairLabels(controls.places);
  for (std::size_t i = 0; i < controls.hwnds.size(); ++i) {
    Mirror *field = Find(controls.hwnds[i]);
    QWidget *widget = field != nullptr ? field->widget.data() : nullptr;
    if (widget == nullptr) continue;
    QWidget *page = widget->parentWidget();
    Mirror *label = labels[i] >= 0 ? Find(controls.hwnds[static_cast<std::size_t>(labels[i])]) : nullptr;
    QString name = label != nullptr ? QString::fromStdString(StripMnemonic(CoreDisplayText(core_, label->hwnd))) : "";
    if (label != nullptr && label->kind == WindowKind::kStatic) Relate(label, field);
    const bool button_label = label != nullptr && label->kind != WindowKind::kStatic;
    if (button_label && !field->caption) {
      auto *made = new QLabel(page);
      made->setObjectName("kivro-caption");
      made->hide();
      field->caption = made;
    }
    if (QLabel *caption = field->caption.data(); caption != nullptr) {
      if (caption->parentWidget() != page) caption->setParent(page);
      // A label with a buddy reads "&" as a mnemonic mark.
      caption->setText(button_label ? QString(name).replace('&', "&&") : QString());
      caption->setBuddy(button_label ? widget : nullptr);
    }
    // A spin button's unit is the text right of it in its row that labels
    // nothing else.
    for (std::size_t k = 0; field->kind == WindowKind::kSpinButton && k < controls.hwnds.size(); ++k) {
      const TopLeftRect &u = controls.rects[k];
      const TopLeftRect &f = controls.rects[i];
      const LONG middle = u.y + u.height / 2;
      const bool beside = u.x >= f.x + f.width - 1 && middle >= f.y && middle < f.y + f.height;
      Mirror *unit = Find(controls.hwnds[k]);
      if (unit == nullptr || unit->kind != WindowKind::kStatic || !beside) continue;
      if (std::find(labels.begin(), labels.end(), static_cast<int>(k)) != labels.end()) continue;
      Relate(unit, field);
      const QString text = QString::fromStdString(StripMnemonic(CoreDisplayText(core_, unit->hwnd)));
      name = name.isEmpty() ? text : name + " " + text;
      break;
    }
    if (!name.isEmpty() && field->widget->accessibleName() != name) field->widget->setAccessibleName(name);
  }
}

void QtDisplay::Relate(Mirror *label, Mirror *field) {
  if (label->labels == field->hwnd) return;
  label->labels = field->hwnd;
  ApplyText(label);  // makes the field its buddy
}

void QtDisplay::OrderForReading(const DialogControls &controls) {
  // Each holder's children raised in turn end up in that order, which is
  // the order Qt gives them to a reader. A hidden label goes just before
  // its field.
  const std::vector<int> order = ReadingOrder(controls.rects);
  std::vector<QWidget *> holders;
  for (int index : order) {
    Mirror *c = Find(controls.hwnds[static_cast<std::size_t>(index)]);
    QWidget *widget = c != nullptr ? c->widget.data() : nullptr;
    if (widget == nullptr) continue;
    QWidget *holder = widget->parentWidget();
    if (std::find(holders.begin(), holders.end(), holder) == holders.end()) holders.push_back(holder);
  }
  for (QWidget *holder : holders) {
    std::vector<QWidget *> wanted;
    for (int index : order) {
      Mirror *c = Find(controls.hwnds[static_cast<std::size_t>(index)]);
      QWidget *widget = c != nullptr ? c->widget.data() : nullptr;
      if (widget == nullptr || widget->parentWidget() != holder) continue;
      if (QLabel *caption = c->caption.data(); caption != nullptr) wanted.push_back(caption);
      wanted.push_back(widget);
    }
    std::vector<QWidget *> present;
    for (QObject *object : holder->children()) {
      auto *w = qobject_cast<QWidget *>(object);
      if (w != nullptr && std::find(wanted.begin(), wanted.end(), w) != wanted.end()) present.push_back(w);
    }
    if (present == wanted) continue;
    for (QWidget *w : wanted) w->raise();
  }
}

void QtDisplay::ScheduleLayout() {
  if (!layout_.MarkDue()) return;
  QTimer::singleShot(0, this, [this] { LayoutPass(); });
}

void QtDisplay::LayoutPass() {
  layout_.ClearDue();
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
    if (m.widget && layout_.Grows(hwnd)) rows.push_back(hwnd);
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
  for (HWND hwnd : dialogs) ArrangeForReaders(hwnd);
  // A frame never gets smaller than its contents need.
  for (HWND hwnd : frames) {
    FrameInfo fi{};
    Mirror *m = Find(hwnd);
    if (m == nullptr || !CoreFrame(core_, hwnd, &fi) || fi.client == 0) continue;
    QSize need(0, 0);
    for (auto &[child, c] : mirrors_) {
      if (c.parent == fi.client && layout_.FillsParent(child) && c.widget) {
        need = need.expandedTo(c.widget->minimumSizeHint());
      }
    }
    if (m->widget->minimumSize() != need) m->widget->setMinimumSize(need);
  }
}

}  // namespace kivro_qt
