// Where the mirrored controls stand: each control at its template's place
// from its parent's top left, a row grown to the height its text needs, a
// dialog's logbook grown into the room beyond the controls, and the pass
// after a batch of changes that settles rows, notebooks, labels and the
// frames' least sizes.
#include <algorithm>
#include <vector>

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

}  // namespace kivro_qt
