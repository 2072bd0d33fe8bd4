/*
 * Passes input to the core's table, with Deliver as the single gate. The input methods wrap their
 * arguments in a closure, and Deliver runs it at once, keeps it in kept_ while the core is busy,
 * or posts it to the event loop while a change is being applied. SetBusy(false) schedules
 * DeliverKept, which sends the kept closures through Deliver again.
 */
#include "platform/pm-qt/core_input.h"

#include <QMetaObject>

namespace kivro_qt {

// FALSE can also mean that the call was only put off. Busy is tested first, so a call made while
// both flags are set is kept and meets the applying test when it is replayed.
BOOL CoreInput::Deliver(std::function<BOOL()> call, Origin origin) {
  if (core_ == nullptr) return FALSE;
  if (busy_) {
    kept_.push_back([this, call = std::move(call), origin] { return Deliver(call, origin); });
    return FALSE;
  }
  if (applying_) {
    if (context_ != nullptr) {
      QMetaObject::invokeMethod(
          context_, [this, call, origin] { Deliver(call, origin); }, Qt::QueuedConnection);
    }
    return FALSE;
  }
  // Put back after the call, so that a nested Deliver leaves the outer call's origin in force.
  const Origin outer = origin_;
  origin_ = origin;
  const BOOL result = call();
  origin_ = outer;
  if (delivered_) delivered_();
  return result;
}

void CoreInput::SetBusy(bool busy) {
  busy_ = busy;
  if (!busy_ && !kept_.empty() && context_ != nullptr) {
    QMetaObject::invokeMethod(
        context_, [this] { DeliverKept(); }, Qt::QueuedConnection);
  }
}

void CoreInput::DeliverKept() {
  std::vector<std::function<BOOL()>> kept;
  // Swapped out first because a replayed call is kept again if the core has become busy; it then
  // lands in the emptied kept_, not in the vector being walked.
  kept.swap(kept_);
  for (auto &call : kept) call();
}

void CoreInput::Click(HWND h) {
  Deliver([this, h] { return core_->InputClick(h); });
}

void CoreInput::Type(HWND h, const std::string &text) {
  // The closure owns a copy of text, so the pointer from c_str stays good when delivery is put
  // off.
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
  Deliver([this, h, page_id] { return core_->InputPickTab(h, page_id); });
}

bool CoreInput::Key(USHORT fs, USHORT key) {
  return Deliver([this, fs, key] { return core_->InputKey(fs, key); }, Origin::kKeyboard) != FALSE;
}

void CoreInput::Resize(HWND h, LONG x, LONG y, LONG cx, LONG cy) {
  Deliver([this, h, x, y, cx, cy] { return core_->InputResize(h, x, y, cx, cy); }, Origin::kProgram);
}

void CoreInput::Minimize(HWND h) {
  Deliver([this, h] { return core_->InputMinimize(h); }, Origin::kProgram);
}

void CoreInput::Maximize(HWND h) {
  Deliver([this, h] { return core_->InputMaximize(h); }, Origin::kProgram);
}

void CoreInput::Restore(HWND h) {
  Deliver([this, h] { return core_->InputRestore(h); }, Origin::kProgram);
}

void CoreInput::Hide(HWND h) {
  Deliver([this, h] { return core_->InputHide(h); }, Origin::kProgram);
}

void CoreInput::Close(HWND h) {
  Deliver([this, h] { return core_->InputClose(h); }, Origin::kProgram);
}

void CoreInput::CloseHelp(HWND h) {
  Deliver([this, h] { return core_->InputCloseHelp(h); }, Origin::kProgram);
}

}  // namespace kivro_qt
