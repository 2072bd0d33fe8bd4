// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/mle_widget.h"

#include <algorithm>

#include <QSignalBlocker>
#include <QTextCursor>

#include "platform/pm-qt/layout.h"
#include "platform/pm-qt/widget_properties.h"

namespace kivro_qt {

namespace {
constexpr std::size_t kMostPendingEdits = 64;
}  // namespace

MleWidget::MleWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent)
    : QPlainTextEdit(parent), input_(input), hwnd_(hwnd) {
  TagHwnd(this, hwnd);
  setUndoRedoEnabled(false);
  setLineWrapMode((style & MLS_WORDWRAP) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  setReadOnly((style & MLS_READONLY) != 0);
  if (style & MLS_READONLY) {
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  }
  setFrameShape((style & MLS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
  setVerticalScrollBarPolicy((style & MLS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy((style & MLS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    // Before a flush the document lags the window system's text: its
    // positions would name the wrong bytes, and the flush sets the cursor.
    if (!pending_.empty()) return;
    input_->MoveCursor(hwnd_, MleByteOffset(core_text_, textCursor().position()));
  });
}

bool MleWidget::FollowChange(const MleChange &change) {
  if (!followed_) return false;
  if (change.serial == serial_) return true;  // no edit since
  if (change.serial - serial_ != change.edits.size()) return false;
  pending_.insert(pending_.end(), change.edits.begin(), change.edits.end());
  serial_ = change.serial;
  // A burst of changes while posts keep the loop busy is applied in parts.
  if (pending_.size() >= kMostPendingEdits) {
    Flush();
  } else {
    ScheduleFlush();
  }
  return true;
}

void MleWidget::ShowText(const std::string &core_text, ULONG serial) {
  // The whole text replaces whatever edits are still in hand.
  pending_.clear();
  serial_ = serial;
  followed_ = true;
  if (core_text == core_text_) return;
  const QSignalBlocker block(this);
  const TextEdit edit = DiffTexts(core_text_, core_text);
  const LONG from = MleDisplayPosition(core_text_, static_cast<ULONG>(edit.prefix));
  const LONG to = MleDisplayPosition(core_text_, static_cast<ULONG>(edit.prefix + edit.removed));
  QTextCursor cursor(document());
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  cursor.insertText(QString::fromStdString(MleDisplayText(edit.inserted)));
  core_text_ = core_text;
  display_length_ = MleDisplayPosition(core_text_, static_cast<ULONG>(core_text_.size()));
}

void MleWidget::ShowCursor(ULONG anchor, ULONG cursor) {
  anchor_ = anchor;
  cursor_ = cursor;
  cursor_pending_ = true;
  if (pending_.empty()) {
    ApplyCursor();
  } else {
    ScheduleFlush();
  }
}

void MleWidget::ScheduleFlush() {
  if (flush_scheduled_) return;
  flush_scheduled_ = true;
  // Dropped with the widget: the context object goes first.
  QMetaObject::invokeMethod(
      this, [this] { Flush(); }, Qt::QueuedConnection);
}

void MleWidget::Flush() {
  flush_scheduled_ = false;
  const QSignalBlocker block(this);
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    MleEdit edit = pending_[i];
    // Insertions that follow one another (a stamp, then its line) go in as one.
    while (i + 1 < pending_.size() && edit.removed == 0 && pending_[i + 1].removed == 0 &&
           pending_[i + 1].offset == edit.offset + edit.inserted.size()) {
      edit.inserted += pending_[++i].inserted;
    }
    ApplyEdit(edit);
  }
  pending_.clear();
  ApplyCursor();
}

void MleWidget::ApplyEdit(const MleEdit &edit) {
  std::size_t from = std::min<std::size_t>(edit.offset, core_text_.size());
  std::size_t to = std::min<std::size_t>(from + edit.removed, core_text_.size());
  std::string inserted = edit.inserted;
  // The display shows "\r\n" as one line end: an edit that would split one
  // in the old text, or join one in the new, takes the neighbouring byte in.
  if (from > 0 && core_text_[from - 1] == '\r') {
    --from;
    inserted.insert(inserted.begin(), '\r');
  }
  if (to < core_text_.size() && core_text_[to] == '\n') {
    ++to;
    inserted.push_back('\n');
  }
  const LONG start = DisplayPosition(static_cast<ULONG>(from));
  const LONG end = DisplayPosition(static_cast<ULONG>(to));
  QTextCursor cursor(document());
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  if (inserted.empty()) {
    cursor.removeSelectedText();
  } else {
    cursor.insertText(QString::fromStdString(MleDisplayText(inserted)));
  }
  display_length_ += MleDisplayPosition(inserted, static_cast<ULONG>(inserted.size())) - (end - start);
  core_text_.replace(from, to - from, inserted);
}

void MleWidget::ApplyCursor() {
  if (!cursor_pending_) return;
  cursor_pending_ = false;
  const int position = DisplayPosition(cursor_);
  const int anchor_position = anchor_ == cursor_ ? position : DisplayPosition(anchor_);
  QTextCursor cursor = textCursor();
  // The user's own selection ends where the window system's cursor is: keep it.
  if (cursor.position() == position && (anchor_ == cursor_ || cursor.anchor() == anchor_position)) return;
  const QSignalBlocker block(this);
  cursor.setPosition(anchor_position);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

LONG MleWidget::DisplayPosition(ULONG byte_offset) const {
  if (byte_offset <= core_text_.size() / 2) return MleDisplayPosition(core_text_, byte_offset);
  return MleDisplayPositionFromEnd(core_text_, byte_offset, display_length_);
}

}  // namespace kivro_qt
