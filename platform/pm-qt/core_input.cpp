#include "platform/pm-qt/core_input.h"

#include <QMetaObject>

namespace kivro_qt {

BOOL CoreInput::Deliver(std::function<BOOL()> call) {
  if (core_ == nullptr) return FALSE;
  if (busy_) {
    kept_.push_back(std::move(call));
    return FALSE;
  }
  if (applying_) {
    if (context_ != nullptr) {
      QMetaObject::invokeMethod(context_, [this, call] { Deliver(call); }, Qt::QueuedConnection);
    }
    return FALSE;
  }
  const BOOL result = call();
  if (delivered_) delivered_();
  return result;
}

void CoreInput::SetBusy(bool busy) {
  busy_ = busy;
  if (!busy_ && !kept_.empty() && context_ != nullptr) {
    QMetaObject::invokeMethod(context_, [this] { DeliverKept(); }, Qt::QueuedConnection);
  }
}

void CoreInput::DeliverKept() {
  std::vector<std::function<BOOL()>> kept;
  kept.swap(kept_);
  for (auto &call : kept) Deliver(std::move(call));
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
  Deliver([this, h, page_id] { return core_->InputPickTab(h, page_id); });
}

bool CoreInput::Key(USHORT fs, USHORT key) {
  return Deliver([this, fs, key] { return core_->InputKey(fs, key); }) != FALSE;
}

void CoreInput::Resize(HWND h, LONG x, LONG y, LONG cx, LONG cy) {
  Deliver([this, h, x, y, cx, cy] { return core_->InputResize(h, x, y, cx, cy); });
}

void CoreInput::Minimize(HWND h) {
  Deliver([this, h] { return core_->InputMinimize(h); });
}

void CoreInput::Maximize(HWND h) {
  Deliver([this, h] { return core_->InputMaximize(h); });
}

void CoreInput::Restore(HWND h) {
  Deliver([this, h] { return core_->InputRestore(h); });
}

void CoreInput::Hide(HWND h) {
  Deliver([this, h] { return core_->InputHide(h); });
}

void CoreInput::Close(HWND h) {
  Deliver([this, h] { return core_->InputClose(h); });
}

void CoreInput::CloseHelp(HWND h) {
  Deliver([this, h] { return core_->InputCloseHelp(h); });
}

}  // namespace kivro_qt
