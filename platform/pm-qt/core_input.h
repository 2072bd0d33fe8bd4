// SPDX-License-Identifier: GPL-2.0-or-later
// The Qt display's one way into the window system's input interface.
//
// Every call forwards to the core's input table and then tells the display
// that input was delivered, so that WaitForEvents returns and WinGetMsg can
// take what the procedures posted. The core forbids input calls from inside
// its change notifications; a Qt event that arrives while one is being
// applied (a resize that showing a window causes, say) is queued and
// delivered from the event loop instead.
//
// While the core waits on the network (a manual update), what is safe to do
// at once is delivered at once: the frame's own state and place (the window
// manager changed them already, and the user sees them so), a tab picked,
// the help window closed, and a close, which cuts the update short. The
// rest (clicks, typing, keys, focus moves) is dropped, never kept for later:
// a press of Update during an update must not make a second one.
//
// Thread rules: UI thread only.
// REQUIRES: Bind with the core's table before the first call.
#pragma once

#include <functional>
#include <string>

#include <QObject>

#include "platform/pm/display.h"

namespace kivro_qt {

class CoreInput {
 public:
  /// context owns the queued calls: they are dropped when it goes.
  void Bind(const PmCoreInterface *core, QObject *context, std::function<void()> delivered) {
    core_ = core;
    context_ = context;
    delivered_ = std::move(delivered);
  }
  const PmCoreInterface *core() const { return core_; }

  /// True while the display applies a change from the core.
  void SetApplying(bool applying) { applying_ = applying; }
  bool applying() const { return applying_; }

  /// True while the core waits in WinBusyWait: only the calls that are safe
  /// during the wait are delivered, the others dropped.
  void SetBusy(bool busy) { busy_ = busy; }
  bool busy() const { return busy_; }

  /// Where the call being delivered comes from: the display shows a focus
  /// that the keyboard moved with a focus frame, as Qt's own Tab does.
  enum class Origin { kProgram, kPointer, kKeyboard };
  Origin origin() const { return origin_; }

  void Click(HWND h);
  void Type(HWND h, const std::string &text);
  void Focus(HWND h);
  void PickItem(HWND h, LONG index);
  void Spin(HWND h, LONG steps);
  void MoveCursor(HWND h, ULONG offset);
  void PickTab(HWND h, ULONG page_id);
  /// True when the window system took the key.
  bool Key(USHORT fs, USHORT key);
  void Resize(HWND h, LONG x, LONG y, LONG cx, LONG cy);
  void Minimize(HWND h);
  void Maximize(HWND h);
  void Restore(HWND h);
  void Hide(HWND h);
  void Close(HWND h);
  void CloseHelp(HWND h);

 private:
  enum class DuringWait { kDrop, kDeliver };
  // Runs call now, or from the event loop while a change is being applied;
  // while the core is busy, only when it is safe during the wait.
  BOOL Deliver(std::function<BOOL()> call, Origin origin = Origin::kPointer,
               DuringWait during_wait = DuringWait::kDrop);

  const PmCoreInterface *core_ = nullptr;
  QObject *context_ = nullptr;
  std::function<void()> delivered_;
  bool applying_ = false;
  bool busy_ = false;
  Origin origin_ = Origin::kProgram;
};

}  // namespace kivro_qt
