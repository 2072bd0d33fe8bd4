// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/core_input.h"

#include <QMetaObject>

namespace kivro_qt {

// Passes the input calls below through one gate, which refuses a call, queues it or runs it at
// once. Without a core the call fails, and during a busy wait a kDrop call is refused before
// queuing is considered. A queued call goes through Deliver again, so the busy state is checked
// anew when it runs. The methods below differ in the core function, the origin and the wait rule
// they pass; those that name neither get kPointer and kDrop.
BOOL CoreInput::Deliver(std::function<BOOL()> call, Origin origin, DuringWait during_wait) {
  if (core_ == nullptr) return FALSE;
  if (busy_ && during_wait == DuringWait::kDrop) return FALSE;
  if (applying_) {
    if (context_ != nullptr) {
      // The lambda holds its own copy of call, since the caller's arguments are gone when the
      // event loop runs it.
      QMetaObject::invokeMethod(
          context_, [this, call, origin, during_wait] { Deliver(call, origin, during_wait); }, Qt::QueuedConnection);
    }
    return FALSE;
  }
  // The outer origin is put back afterwards, so that a delivery made from within call does not
  // change it for the rest of the outer one.
  const Origin outer = origin_;
  origin_ = origin;
  const BOOL result = call();
  origin_ = outer;
  if (delivered_) delivered_();
  return result;
}

void CoreInput::Click(HWND h) {
  Deliver([this, h] { return core_->InputClick(h); });
}

void CoreInput::Type(HWND h, const std::string &text) {
  Deliver([this, h, text] { return core_->InputType(h, text.c_str()); });
}

void CoreInput::Focus(HWND h) {
  Deliver([this, h] { return core_->InputFocus(h); });
}

void CoreInput::PickItem(HWND h, LONG index) {
  Deliver([this, h, index] { return core_->InputPickItem(h, index); });
}

void CoreInput::Spin(HWND h, LONG steps) {
  Deliver([this, h, steps] { return core_->InputSpin(h, steps); });
}

void CoreInput::MoveCursor(HWND h, ULONG offset) {
  Deliver([this, h, offset] { return core_->InputMoveCursor(h, offset); });
}

void CoreInput::PickTab(HWND h, ULONG page_id) {
  Deliver([this, h, page_id] { return core_->InputPickTab(h, page_id); }, Origin::kPointer, DuringWait::kDeliver);
}

bool CoreInput::Key(USHORT fs, USHORT key) {
  // False also covers a key that was dropped or only queued; a queued key's later result reaches
  // nobody.
  return Deliver([this, fs, key] { return core_->InputKey(fs, key); }, Origin::kKeyboard) != FALSE;
}

void CoreInput::Resize(HWND h, LONG x, LONG y, LONG cx, LONG cy) {
  Deliver([this, h, x, y, cx, cy] { return core_->InputResize(h, x, y, cx, cy); }, Origin::kProgram,
          DuringWait::kDeliver);
}

void CoreInput::Minimize(HWND h) {
  Deliver([this, h] { return core_->InputMinimize(h); }, Origin::kProgram, DuringWait::kDeliver);
}

void CoreInput::Maximize(HWND h) {
  Deliver([this, h] { return core_->InputMaximize(h); }, Origin::kProgram, DuringWait::kDeliver);
}

void CoreInput::Restore(HWND h) {
  Deliver([this, h] { return core_->InputRestore(h); }, Origin::kProgram, DuringWait::kDeliver);
}

void CoreInput::Hide(HWND h) {
  Deliver([this, h] { return core_->InputHide(h); }, Origin::kProgram, DuringWait::kDeliver);
}

void CoreInput::Close(HWND h) {
  Deliver([this, h] { return core_->InputClose(h); }, Origin::kProgram, DuringWait::kDeliver);
}

void CoreInput::CloseHelp(HWND h) {
  Deliver([this, h] { return core_->InputCloseHelp(h); }, Origin::kProgram, DuringWait::kDeliver);
}

}  // namespace kivro_qt
