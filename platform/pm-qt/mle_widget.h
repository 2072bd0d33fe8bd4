// SPDX-License-Identifier: GPL-2.0-or-later
// The multi-line field's widget (the logbook): follows the window system's
// text edit by edit and hands the user's cursor moves back.
//
// Thread rules: UI thread only.
// REQUIRES: a QApplication exists.
#pragma once

#include <string>
#include <vector>

#include <QPlainTextEdit>

#include "platform/pm-qt/core_input.h"
#include "platform/pm/window_query.h"

namespace kivro_qt {

/// A multi-line field; the user's cursor moves go back to the window system.
///
/// It keeps no undo history: the program writes the text, and a history of a
/// logbook that runs for months would hold every line it ever showed. The
/// window system's edits are applied one by one at a cost that follows the
/// edits, not the text, and only once the changes in hand are complete (when
/// the event loop runs next): a time stamp and the line that follows it go
/// in as one new line, so the document never lays out the stamp joined to
/// the line below, which for a long text is a walk over every line.
class MleWidget : public QPlainTextEdit {
 public:
  MleWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent);
  /// Takes in the field's latest change. False when this widget has not
  /// followed the text up to it (then ShowText).
  bool FollowChange(const MleChange &change);
  /// Takes in the whole text of the field as of edit serial.
  void ShowText(const std::string &core_text, ULONG serial);
  /// Takes in the window system's selection.
  void ShowCursor(ULONG anchor, ULONG cursor);
  /// Brings the document up to what was taken in; runs by itself from the
  /// event loop.
  void Flush();

 private:
  void ScheduleFlush();
  void ApplyEdit(const MleEdit &edit);
  void ApplyCursor();
  /// The display position of a byte offset of core_text_, counted from the
  /// nearer end.
  LONG DisplayPosition(ULONG byte_offset) const;

  CoreInput *input_;
  HWND hwnd_;
  std::string core_text_;    // the text the document shows
  LONG display_length_ = 0;  // its display positions
  bool followed_ = false;    // serial_ numbers the last edit taken in
  ULONG serial_ = 0;
  std::vector<MleEdit> pending_;   // taken in, not yet in the document
  ULONG anchor_ = 0, cursor_ = 0;  // the window system's selection
  bool cursor_pending_ = false;
  bool flush_scheduled_ = false;
};

}  // namespace kivro_qt
