// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>

#include "platform/pm-qt/widgets.h"

namespace kivro_qt {
namespace {

// An entry field: Qt's own line edit interface calls every field editable,
// also a read-only one, which a reader then offers to type into. This one
// says editable or read-only, and reads the text as the field shows it (a
// password field's bullets).
class EntryAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit EntryAccessible(EntryWidget *entry) : QAccessibleWidget(entry, QAccessible::EditableText) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = edit()->isReadOnly();
    state.editable = !edit()->isReadOnly();
    // Every echo mode but Normal counts as a password field, also one that shows nothing at all.
    state.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    return state;
  }

  QString text(QAccessible::Text t) const override {
    // Only the value is replaced; the name, description and other texts still come from the base
    // class.
    if (t == QAccessible::Value) return shown();
    return QAccessibleWidget::text(t);
  }

  void *interface_cast(QAccessible::InterfaceType t) override {
    // The cast is needed because the text interface is the second base: its address within the
    // object differs from this, and the caller gets only a void pointer.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  void selection(int index, int *start, int *end) const override {
    *start = *end = 0;
    // A line edit has at most one selection, so only index 0 can exist; another index gets the
    // empty range 0 to 0. The end is exclusive: three characters selected from 2 give 2 and 5.
    if (index != 0 || !edit()->hasSelectedText()) return;
    *start = edit()->selectionStart();
    *end = *start + edit()->selectionLength();
  }
  int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
  // Replaces a selection that is already there, as the field cannot hold two.
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) edit()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    // QLineEdit takes a start and a length, not an end: the range 2 to 5 becomes start 2, length
    // 3.
    if (index == 0) edit()->setSelection(start, end - start);
  }
  int cursorPosition() const override { return edit()->cursorPosition(); }
  void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
  QString text(int start, int end) const override { return shown().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(shown().size()); }

  QRect characterRect(int offset) const override {
    const QString text = shown();
    if (offset < 0 || offset >= text.size()) return QRect();
    const QFontMetrics metrics = edit()->fontMetrics();
    const QRect area = edit()->contentsRect();
    const int x = area.left() + metrics.horizontalAdvance(text.left(offset));
    const int width = metrics.horizontalAdvance(text.at(offset));
    // Screen coordinates are expected, hence mapToGlobal. The text is centred vertically: in an
    // area 30 high, a font 20 high starts 5 below the top.
    const QPoint origin = edit()->mapToGlobal(QPoint(x, area.top() + (area.height() - metrics.height()) / 2));
    return QRect(origin, QSize(width, metrics.height()));
  }
  int offsetAtPoint(const QPoint &point) const override {
    return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int end) override {
    // The field scrolls to keep its cursor visible, so visiting the end first and the start last
    // favours the start when the range is too wide. The cursor stays at start.
    edit()->setCursorPosition(end);
    edit()->setCursorPosition(start);
  }
  QString attributes(int, int *start, int *end) const override {
    *start = 0;
    *end = characterCount();
    // No attributes are reported, and the range says that this holds for the whole text.
    return QString();
  }

 private:
  QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
  QString shown() const { return edit()->displayText(); }
};

// Picks by the widget's C++ type and ignores the class name. A null result lets Qt go on to its
// other factories, so widgets not named here keep their usual interface.
QAccessibleInterface *Factory(const QString &, QObject *object) {
  auto *w = qobject_cast<QWidget *>(object);
  if (w == nullptr) return nullptr;
  if (dynamic_cast<FrameWidget *>(w) != nullptr || dynamic_cast<HelpWidget *>(w) != nullptr) {
    return new QAccessibleWidget(w, QAccessible::Window);
  }
  if (dynamic_cast<GroupBoxWidget *>(w) != nullptr) return new QAccessibleWidget(w, QAccessible::Grouping);
  if (auto *entry = dynamic_cast<EntryWidget *>(w)) return new EntryAccessible(entry);
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
  QAccessible::removeFactory(Factory);  // once, however often the display starts
  QAccessible::installFactory(Factory);
}

void RemoveAccessibleInterfaces() { QAccessible::removeFactory(Factory); }

}  // namespace kivro_qt
