// SPDX-License-Identifier: GPL-2.0-or-later
// Start and end of the window system, the loop, sending and posting,
// classes, creation and destruction, texts, enabling and the focus.
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/base/utf8_cut.h"
#include "platform/pm/message_queue.h"
#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

namespace pm {
namespace {

// Runs the window system around one shared core: a table of windows, the registered classes, the
// focus and a message queue. Posted messages move from the queue into a batch, WinGetMsg hands
// them out one at a time, and WinDispatchMsg passes them to WinSendMsg, which calls the window's
// procedure directly. Destroyed windows leave the table at once but wait in a graveyard until no
// send is running. WinInitialize must come first, and a thread must own the queue before it can
// fetch messages. Changes to windows are reported to the display through Notify.
constexpr HAB kHab = 0x0001;
constexpr HMQ kHmq = 0x0001;

// Posted messages taken from the queue and not yet returned by WinGetMsg.
std::deque<QMSG> &Batch() {
  static std::deque<QMSG> batch;
  return batch;
}

// The next message of the batch whose window still exists.
bool NextFromBatch(QMSG *qmsg, bool remove) {
  std::deque<QMSG> &batch = Batch();
  while (!batch.empty()) {
    const QMSG &m = batch.front();
    // Messages with window 0 belong to the queue itself and are kept.
    if (m.hwnd != 0 && FindWindow(m.hwnd) == nullptr) {
      batch.pop_front();  // the window is gone: the post is dropped
      continue;
    }
    // m refers to the front element, so it must be copied before the pop.
    if (qmsg != nullptr) *qmsg = m;
    if (remove) batch.pop_front();
    return true;
  }
  return false;
}

// Lists a window before its descendants. WinDestroyWindow relies on this: forward order reaches
// parents first, reverse order reaches the leaves first.
void CollectSubtree(HWND hwnd, std::vector<HWND> *out) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) return;
  out->push_back(hwnd);
  for (HWND child : w->children) CollectSubtree(child, out);
}

void FreeGraveyardWhenIdle() {
  Core &core = TheCore();
  // A depth above 0 means a procedure or WinDestroyWindow is still running, and its callers may
  // hold pointers to windows in the graveyard.
  if (core.call_depth == 0) core.graveyard.clear();
}

// A new window created behind a sibling follows it in their parent's
// children, whose order is a dialog's Tab order; any other behind (HWND_TOP,
// HWND_BOTTOM) leaves it last, where a dialog's template puts its items.
void PlaceBehind(Window *w, HWND behind) {
  Window *sibling = behind == HWND_TOP || behind == HWND_BOTTOM ? nullptr : FindWindow(behind);
  Window *parent = FindWindow(w->parent);
  if (sibling == nullptr || parent == nullptr || sibling->parent != w->parent || sibling == w) return;
  std::vector<HWND> &children = parent->children;
  // The window must already be in its parent's list, since erasing the end iterator is not
  // allowed. The sibling is searched for after the erase because that shifts the elements. With
  // children A, B, C and the new C placed behind A, the list becomes A, C, B.
  children.erase(std::find(children.begin(), children.end(), w->hwnd));
  children.insert(std::find(children.begin(), children.end(), behind) + 1, w->hwnd);
}

}  // namespace
}  // namespace pm

using namespace pm;

HAB WinInitialize(ULONG) {
  Core &core = TheCore();
  // A repeated call hands back the same anchor block and starts nothing twice.
  if (core.initialized) return core.hab;
  core.initialized = true;
  core.hab = kHab;
  TheQueue().CreateWakeFd();
  StartDisplay();
  return core.hab;
}

BOOL WinTerminate(HAB hab) {
  if (!CheckAnchorBlock(hab)) return FALSE;
  Core &core = TheCore();
  // Destroy the top-level windows that are left, then everything else.
  while (!core.windows.empty()) {
    HWND first = core.windows.begin()->first;
    HWND root = first;
    // Climbs until the parent is no window in the table, so that one destroy takes the whole tree.
    // The outer loop then starts again from begin(), because the destroy has removed entries from
    // the table.
    for (Window *w = FindWindow(first); w != nullptr && FindWindow(w->parent) != nullptr; w = FindWindow(w->parent)) {
      root = w->parent;
    }
    WinDestroyWindow(root);
  }
  // The display stops only after the windows are gone, so their kDestroyed notices are issued
  // while it is still running.
  StopDisplay();
  if (core.hmq != 0) WinDestroyMsgQueue(core.hmq);
  TheQueue().CloseWakeFd();
  Batch().clear();
  core.graveyard.clear();
  core.classes.clear();
  core.pointers.clear();
  core.accels.clear();
  core.focus = 0;
  core.active_frame = 0;
  core.initialized = false;
  core.hab = 0;
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG) {
  if (!CheckAnchorBlock(hab)) return 0;
  Core &core = TheCore();
  if (!TheQueue().Open()) {
    SetError(PMERR_MSG_QUEUE_ALREADY_EXISTS, "A message queue exists already.");
    return 0;
  }
  Batch().clear();
  core.hmq = kHmq;
  return core.hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  Core &core = TheCore();
  // Only the thread that owns the queue may destroy it, even if another thread knows the handle.
  if (hmq == 0 || hmq != core.hmq || !TheQueue().IsOwner()) {
    SetError(PMERR_NO_MSG_QUEUE, "There is no such message queue.");
    return FALSE;
  }
  TheQueue().Close();
  Batch().clear();
  core.hmq = 0;
  return TRUE;
}

int WinQueryQueueWakeFd(HMQ hmq) {
  if (hmq == 0 || hmq != TheCore().hmq) return -1;
  return TheQueue().wake_fd();
}

BOOL WinPeekMsg(HAB, QMSG *qmsg, HWND, ULONG, ULONG, ULONG options) {
  if (!TheQueue().IsOwner()) {
    SetError(PMERR_NO_MSG_QUEUE, "The calling thread has no message queue.");
    return FALSE;
  }
  // Refilled only when empty, so messages taken earlier are delivered before newer ones.
  if (Batch().empty()) TheQueue().TakeAll(&Batch());
  // Without PM_REMOVE the message stays at the front, and the next peek or get returns it again. A
  // null qmsg is allowed here and only tests for a message.
  return NextFromBatch(qmsg, (options & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WinGetMsg(HAB, QMSG *qmsg, HWND, ULONG, ULONG) {
  if (qmsg == nullptr || !TheQueue().IsOwner()) {
    SetError(PMERR_NO_MSG_QUEUE, "The calling thread has no message queue.");
    return FALSE;
  }
  for (;;) {
    if (Batch().empty()) TheQueue().TakeAll(&Batch());
    // WM_QUIT ends the caller's loop through the FALSE result, but qmsg is filled in all the same.
    // If the batch held only posts to windows that are gone, nothing is returned and the loop goes
    // on to wait.
    if (NextFromBatch(qmsg, true)) return qmsg->msg == WM_QUIT ? FALSE : TRUE;
    const PmDisplayModule *display = TheCore().display;
    if (display != nullptr && display->WaitForEvents != nullptr) {
      display->WaitForEvents();
    } else {
      pollfd pfd{TheQueue().wake_fd(), POLLIN, 0};
      // Waits without a timeout. The result can be ignored because the loop looks at the queue
      // again after every wake, so an interrupted poll costs just one more turn.
      poll(&pfd, 1, -1);
    }
  }
}

MRESULT WinDispatchMsg(HAB, const QMSG *qmsg) {
  if (qmsg == nullptr) return 0;
  return WinSendMsg(qmsg->hwnd, qmsg->msg, qmsg->mp1, qmsg->mp2);
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr || w->proc == nullptr) return 0;
  Core &core = TheCore();
  // The count keeps destroyed windows in memory while procedures run, so a procedure may destroy
  // its own window and still return through code that holds a pointer to it. Nested sends raise it
  // further, and only the outermost return frees the graveyard.
  ++core.call_depth;
  MRESULT reply = w->proc(hwnd, msg, mp1, mp2);
  --core.call_depth;
  FreeGraveyardWhenIdle();
  return reply;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (hwnd == HWND_DESKTOP) hwnd = 0;  // the desktop is no window of ours: the caller's queue
  QMSG m{hwnd, msg, mp1, mp2, 0};
  switch (TheQueue().Post(m)) {
    case PostResult::kPosted: return TRUE;
    case PostResult::kNoQueue: SetError(PMERR_NO_MSG_QUEUE, "There is no message queue to post to."); return FALSE;
    case PostResult::kNoWindow: SetError(PMERR_INVALID_HWND, "The window handle is not valid."); return FALSE;
  }
  return FALSE;
}

BOOL WinRegisterClass(HAB hab, PCSZ name, PFNWP proc, ULONG style, ULONG window_words) {
  if (!CheckAnchorBlock(hab)) return FALSE;
  Core &core = TheCore();
  // A leading '#' is refused because WinCreateWindow treats such names as public classes and would
  // never look them up among the registered ones.
  if (name == nullptr || name[0] == '\0' || name[0] == '#' || proc == nullptr) {
    SetError(PMERR_INVALID_PARAMETER, "A window class needs a name and a procedure.");
    return FALSE;
  }
  if (core.classes.count(name) != 0) {
    SetError(PMERR_CLASS_ALREADY_REGISTERED, "The window class \"" + std::string(name) + "\" is registered already.");
    return FALSE;
  }
  core.classes[name] = ClassInfo{proc, style, window_words};
  return TRUE;
}

HWND WinCreateWindow(HWND parent, PCSZ cls, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy, HWND owner,
                     HWND behind, ULONG id, PVOID ctl_data, PVOID) {
  if (!CheckInitialized()) return 0;
  if (parent != 0 && parent != HWND_DESKTOP && parent != HWND_OBJECT && !CheckWindow(parent)) {
    return 0;
  }
  // An owner that no longer exists is dropped and the creation goes on, whereas an invalid parent
  // makes the call fail.
  if (owner != 0 && owner != HWND_DESKTOP && FindWindow(owner) == nullptr) owner = 0;
  Core &core = TheCore();
  WindowKind kind;
  PFNWP proc = nullptr;
  ULONG words = 0;
  ULONG class_style = 0;
  if (cls != nullptr && cls[0] == '#') {
    if (!KindOfPublicClass(cls, style, &kind)) {
      SetError(PMERR_CLASS_NOT_REGISTERED, "The window class \"" + std::string(cls) + "\" is not known.");
      return 0;
    }
    proc = ProcOfKind(kind);
  } else {
    auto it = cls != nullptr ? core.classes.find(cls) : core.classes.end();
    if (it == core.classes.end()) {
      SetError(PMERR_CLASS_NOT_REGISTERED,
               "The window class \"" + std::string(cls != nullptr ? cls : "") + "\" is not registered.");
      return 0;
    }
    kind = WindowKind::kProgram;
    proc = it->second.proc;
    words = it->second.window_words;
    class_style = it->second.style;
  }
  Window *w = NewWindow(kind, proc, parent, owner, id, style, text, WindowRect{x, y, cx, cy});
  PlaceBehind(w, behind);
  w->window_words.assign(words, 0);
  w->class_style = class_style;
  // The handle is kept because WM_CREATE may destroy the window, after which w may point to freed
  // memory. Don't use w after that send.
  HWND hwnd = w->hwnd;
  SetUpControlText(w);
  FinishCreate(w);
  if (kind == WindowKind::kProgram) {
    // Only program classes receive WM_CREATE. A nonzero reply refuses the creation; the error is
    // set after the destroy so that it is the one left for the caller.
    if (WinSendMsg(hwnd, WM_CREATE, MPFROMP(ctl_data), 0) != 0) {
      WinDestroyWindow(hwnd);
      SetError(PMERR_CREATE_FAILED, "The window refused its creation.");
      return 0;
    }
  }
  return hwnd;
}

BOOL WinDestroyWindow(HWND hwnd) {
  Window *w = CheckWindow(hwnd);
  if (w == nullptr) return FALSE;
  // Makes a repeated destroy, for example from a WM_DESTROY handler, succeed without starting
  // over.
  if (w->destroying) return TRUE;
  std::vector<HWND> subtree;
  CollectSubtree(hwnd, &subtree);
  // The whole subtree is marked before the first WM_DESTROY goes out, so a handler that destroys
  // one of its children does not take it down early.
  for (HWND h : subtree) {
    if (Window *x = FindWindow(h)) x->destroying = true;
  }
  Core &core = TheCore();
  // Raised by hand so that the sends below do not return to depth 0 and empty the graveyard
  // halfway through.
  ++core.call_depth;
  for (HWND h : subtree) WinSendMsg(h, WM_DESTROY, 0, 0);
  // Children first, so a display can take its widgets down from the leaves.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    HWND h = *it;
    auto found = core.windows.find(h);
    if (found == core.windows.end()) continue;
    Notify(h, DisplayChange::kDestroyed);
    if (Window *p = FindWindow(found->second->parent)) {
      std::erase(p->children, h);
    }
    // The focus is simply cleared; the window gets no WM_SETFOCUS for this loss.
    if (core.focus == h) core.focus = 0;
    if (core.active_frame == h) core.active_frame = 0;
    TheQueue().RemoveWindow(h);
    // Handles count up from kFirstHandle, so the handle kFirstHandle + 2 uses slot 2. The slot is
    // cleared, and the object moved to the graveyard before its table entry is erased, so that
    // pointers held further up the stack stay valid.
    core.by_handle[h - Core::kFirstHandle] = nullptr;
    core.graveyard.push_back(std::move(found->second));
    core.windows.erase(found);
  }
  --core.call_depth;
  FreeGraveyardWhenIdle();
  return TRUE;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM, MPARAM) {
  // Closing by default ends the message loop: WinGetMsg returns FALSE once it reaches this
  // WM_QUIT.
  if (msg == WM_CLOSE) WinPostMsg(hwnd, WM_QUIT, 0, 0);
  return 0;
}

HWND WinWindowFromID(HWND parent, ULONG id) {
  Window *p = FindWindow(parent);
  if (p == nullptr) return 0;
  // A frame's client is found through its own field, whatever id it carries. Other ids are
  // searched among direct children only, and the first match wins.
  if (p->kind == WindowKind::kFrame && id == FID_CLIENT) return p->client;
  for (HWND child : p->children) {
    Window *c = FindWindow(child);
    if (c != nullptr && c->id == id) return child;
  }
  return 0;
}

MRESULT WinSendDlgItemMsg(HWND dlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinSendMsg(WinWindowFromID(dlg, id), msg, mp1, mp2);
}

BOOL WinSetWindowText(HWND hwnd, PCSZ text) {
  Window *w = CheckWindow(hwnd);
  if (w == nullptr) return FALSE;
  std::string value = text != nullptr ? text : "";
  switch (w->kind) {
    case WindowKind::kEntryField: SetEntryText(hwnd, value); return TRUE;
    case WindowKind::kMle:
      MleSetText(w->mle, value, kMleLineLimit);
      Notify(hwnd, DisplayChange::kMleText);
      return TRUE;
    case WindowKind::kComboBox: {
      w->text = value;
      // A text that equals no item is still shown, but with nothing selected; of equal items the
      // first is selected.
      w->selection = LIT_NONE;
      for (size_t i = 0; i < w->items.size(); ++i) {
        if (w->items[i] == value) {
          w->selection = static_cast<LONG>(i);
          break;
        }
      }
      Notify(hwnd, DisplayChange::kListItems);
      return TRUE;
    }
    case WindowKind::kSpinButton:
      w->text = value.substr(0, Utf8Cut(value, w->text_limit));
      // ApplySpinText does nothing unless this is set. It is called without revert, so a text that
      // matches no item stays as if typed until a focus loss or a query settles it.
      w->spin_typed = true;
      ApplySpinText(*w, false);
      Notify(hwnd, DisplayChange::kSpin);
      return TRUE;
    default:
      w->text = value;
      Notify(hwnd, DisplayChange::kText);
      return TRUE;
  }
}

LONG WinQueryWindowText(HWND hwnd, LONG size, PSZ buffer) {
  Window *w = CheckWindow(hwnd);
  if (w == nullptr) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  return CopyToBuffer(w->kind == WindowKind::kMle ? w->mle.text : w->text, size, buffer);
}

// Counts bytes of UTF-8 rather than characters, without the terminating zero, so a buffer needs
// one byte more.
LONG WinQueryWindowTextLength(HWND hwnd) {
  Window *w = CheckWindow(hwnd);
  if (w == nullptr) return 0;
  return static_cast<LONG>(w->kind == WindowKind::kMle ? w->mle.text.size() : w->text.size());
}

BOOL WinSetDlgItemText(HWND dlg, ULONG id, PCSZ text) { return WinSetWindowText(WinWindowFromID(dlg, id), text); }

ULONG WinQueryDlgItemText(HWND dlg, ULONG id, LONG size, PSZ buffer) {
  return static_cast<ULONG>(WinQueryWindowText(WinWindowFromID(dlg, id), size, buffer));
}

BOOL WinEnableWindow(HWND hwnd, BOOL enable) {
  Window *w = CheckWindow(hwnd);
  if (w == nullptr) return FALSE;
  bool value = enable != FALSE;
  if (w->enabled != value) {
    // Set before the notice and WM_ENABLE, so a handler that asks already sees the new state. If
    // nothing changes, neither is sent.
    w->enabled = value;
    Notify(hwnd, DisplayChange::kEnabled);
    WinSendMsg(hwnd, WM_ENABLE, value ? TRUE : FALSE, 0);
  }
  return TRUE;
}

BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG data, ULONG mask) {
  Window *w = CheckWindow(hwnd);
  if (w == nullptr || index != QWL_STYLE) return FALSE;
  // Only bits in the mask change. With style 1100, mask 0110 and data 0010 in binary, 1000 is kept
  // and 0010 added, which gives 1010.
  const ULONG style = (w->style & ~mask) | (data & mask);
  if (style != w->style) {
    w->style = style;
    // What the user can do with the window may change with it.
    Notify(hwnd, DisplayChange::kEnabled);
  }
  return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd) {
  Window *w = FindWindow(hwnd);
  return w != nullptr && w->enabled ? TRUE : FALSE;
}

BOOL WinIsWindowVisible(HWND hwnd) {
  Window *w = FindWindow(hwnd);
  return w != nullptr && w->visible ? TRUE : FALSE;
}

BOOL WinIsWindow(HAB, HWND hwnd) { return FindWindow(hwnd) != nullptr ? TRUE : FALSE; }

BOOL WinSetFocus(HWND, HWND hwnd) {
  if (hwnd != 0 && CheckWindow(hwnd) == nullptr) return FALSE;
  Core &core = TheCore();
  HWND old = core.focus;
  if (old == hwnd) return TRUE;
  // Changed before either message, so WinQueryFocus called from a handler already names the new
  // window.
  core.focus = hwnd;
  if (FindWindow(old) != nullptr) {
    Notify(old, DisplayChange::kFocus);
    WinSendMsg(old, WM_SETFOCUS, MPFROMHWND(hwnd), FALSE);
  }
  // The window losing the focus may have moved it elsewhere or destroyed the new one in its
  // handler. The gain is then not announced, as it would no longer be true.
  if (hwnd != 0 && core.focus == hwnd && FindWindow(hwnd) != nullptr) {
    Notify(hwnd, DisplayChange::kFocus);
    WinSendMsg(hwnd, WM_SETFOCUS, MPFROMHWND(old), TRUE);
  }
  return TRUE;
}

HWND WinQueryFocus(HWND) { return TheCore().focus; }

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
  Window *w = FindWindow(hwnd);
  if (w == nullptr) return 0;
  if (cmd == QW_PARENT) return w->parent;
  if (cmd == QW_OWNER) return w->owner;
  return 0;
}
