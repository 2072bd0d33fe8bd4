// SPDX-License-Identifier: GPL-2.0-or-later
// Frames: their place, size, state and icon applied from the window system,
// and what the user does to a frame (close, minimise, maximise, restore,
// move and resize) handed back to it. A frame's place is converted between
// the desktop's coordinates and Qt's screens as screen_fit.h says, and a
// frame shown or opened is put onto a screen.
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "platform/pm-qt/core_queries.h"
#include "platform/pm-qt/layout.h"
#include "platform/pm-qt/qt_display.h"
#include "platform/pm-qt/screen_fit.h"

namespace kivro_qt {
namespace {

std::vector<ScreenArea> Screens() {
  std::vector<ScreenArea> screens;
  for (const QScreen *screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry(), a = screen->availableGeometry();
    screens.push_back(ScreenArea{TopLeftRect{g.x(), g.y(), g.width(), g.height()},
                                 TopLeftRect{a.x(), a.y(), a.width(), a.height()}, screen->devicePixelRatio()});
  }
  return screens;
}

}  // namespace

void QtDisplay::ApplyFrame(Mirror *m) {
  WindowInfo info{};
  if (!core_->QueryWindowInfo(m->hwnd, &info)) return;
  QWidget *w = m->widget;
  FrameMirror *frame = frames_.Find(m->hwnd);
  FrameInfo fi{};
  const bool is_frame = frame != nullptr && CoreFrame(core_, m->hwnd, &fi);
  LONG x = info.x, y = info.y, cx = info.cx, cy = info.cy;
  if (is_frame && (fi.state & (SWP_MINIMIZE | SWP_MAXIMIZE))) {
    x = fi.restore.x;
    y = fi.restore.y;
    cx = fi.restore.cx;
    cy = fi.restore.cy;
  }
  const Decorations d = is_frame ? FrameDecorations(fi.frame_flags) : Decorations{};
  const bool opened = is_frame && frame->Opened(fi.open_count);
  // A frame being shown or opened goes onto a screen; one the user placed
  // stays where the user put it.
  const bool fit = is_frame && info.visible && (!w->isVisible() || opened) && layout_.report_positions();
  const std::vector<ScreenArea> screens = Screens();
  const FramePlacement placement = PlaceFrame(screens, x, y, cx, cy, d.border + d.title_bar, fit);
  TopLeftRect place = screens.empty() ? DesktopToScreen(x, y, cx, cy, layout_.desktop_cy()) : placement.outer;
  if (placement.fitted && cx > 0 && cy > 0) {
    cx = place.width;
    cy = place.height;
    // The window system learns the place the frame took.
    LONG fitted_x = 0, fitted_y = 0;
    DesktopPlaceOf(screens, placement.screen, place, &fitted_x, &fitted_y);
    input_.Resize(m->hwnd, fitted_x, fitted_y, cx, cy);
  }
  LONG client_cx = 0, client_cy = 0;
  ClientSizeOf(d, cx, cy, &client_cx, &client_cy);
  if (cx > 0 && cy > 0) {
    if (w->isVisible() && (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
      // Qt keeps the normal geometry of a minimised or maximised window itself.
    } else {
      if (layout_.report_positions() && w->pos() != QPoint(place.x, place.y)) w->move(place.x, place.y);
      if (w->size() != QSize(client_cx, client_cy)) w->resize(client_cx, client_cy);
    }
  }
  const ULONG state = is_frame ? fi.state & (SWP_MINIMIZE | SWP_MAXIMIZE) : 0;
  if (is_frame && info.visible && !w->isVisible()) {
    frame->SetIcon(&icons_);  // a frame appears with its icon
    if (pages_deferred_ && !(state & SWP_MINIMIZE)) frame_awaits_paint_ = true;
  }
  if (!info.visible) {
    if (w->isVisible()) w->hide();
  } else if (state & SWP_MINIMIZE) {
    if (!w->isVisible() || !(w->windowState() & Qt::WindowMinimized)) w->showMinimized();
  } else if (state & SWP_MAXIMIZE) {
    if (!w->isVisible() || !(w->windowState() & Qt::WindowMaximized)) w->showMaximized();
  } else if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) {
    w->showNormal();
  } else if (!w->isVisible()) {
    w->show();
  }
  const bool became_active = is_frame && frame->NoteApplied(info.visible, fi.active, fi.open_count, opened);
  if (info.visible && became_active && !(state & SWP_MINIMIZE)) {
    w->raise();
    w->activateWindow();
  }
}

void QtDisplay::ApplyIcon(HWND hwnd, FrameMirror *frame) {
  FrameInfo fi{};
  if (!CoreFrame(core_, hwnd, &fi)) return;
  const PointerResource *pointer = fi.icon != 0 ? core_->QueryPointer(fi.icon) : nullptr;
  if (!frame->FollowPointer(pointer, &icons_)) return;
  const QWidget *widget = frame->widget();
  if (widget == nullptr) return;  // the frame's widget is gone: no icon to show
  if (widget->isVisible()) {
    frame->SetIcon(&icons_);
    return;
  }
  // A frame not yet shown takes its icon when it is shown or at the event
  // loop's next turn, whichever comes first; it is decoded meanwhile.
  QTimer::singleShot(0, this, [this, hwnd] {
    if (FrameMirror *f = frames_.Find(hwnd)) f->SetIcon(&icons_);
  });
}

void QtDisplay::FrameClosedByUser(HWND frame) {
  // A move or resize whose news is still waiting on the event loop comes
  // first: the close saves the place the window shows.
  TakeFrameGeometry(frame);
  input_.Close(frame);
}

void QtDisplay::FrameStateChangedByUser(HWND frame) {
  QTimer::singleShot(0, this, [this, frame] {
    FrameMirror *m = frames_.Find(frame);
    FrameInfo fi{};
    QWidget *w = m == nullptr ? nullptr : m->widget();
    if (w == nullptr || !CoreFrame(core_, frame, &fi) || !w->isVisible()) return;
    const Qt::WindowStates qt_state = w->windowState();
    if ((qt_state & Qt::WindowMinimized) && !(fi.state & SWP_MINIMIZE)) {
      // Qt's minimise button stands for a hide button where the tray can
      // bring the frame back (restore shows a hidden frame); without a tray
      // only the task bar can, so the frame is minimised.
      if ((fi.frame_flags & FCF_HIDEBUTTON) && m->TrayReopens()) {
        input_.Hide(frame);
      } else {
        input_.Minimize(frame);
      }
    } else if ((qt_state & Qt::WindowMaximized) && !(qt_state & Qt::WindowMinimized) && !(fi.state & SWP_MAXIMIZE)) {
      input_.Maximize(frame);
    } else if (!(qt_state & (Qt::WindowMinimized | Qt::WindowMaximized)) &&
               (fi.state & (SWP_MINIMIZE | SWP_MAXIMIZE))) {
      input_.Restore(frame);
    }
  });
}

void QtDisplay::FrameGeometryChangedByUser(HWND frame) {
  QTimer::singleShot(0, this, [this, frame] { TakeFrameGeometry(frame); });
}

void QtDisplay::TakeFrameGeometry(HWND frame) {
  FrameMirror *m = frames_.Find(frame);
  WindowInfo info{};
  FrameInfo fi{};
  if (m == nullptr || !core_->QueryWindowInfo(frame, &info) || !CoreFrame(core_, frame, &fi)) {
    return;
  }
  QWidget *w = m->widget();
  if (w == nullptr || !w->isVisible() || (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) ||
      (fi.state & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_HIDE))) {
    return;
  }
  const Decorations d = FrameDecorations(fi.frame_flags);
  LONG cx = 0, cy = 0;
  OuterSizeOf(d, w->width(), w->height(), &cx, &cy);
  LONG x = info.x, y = info.y;
  if (layout_.report_positions()) {
    const QPoint top_left = w->frameGeometry().topLeft();
    const std::vector<ScreenArea> screens = Screens();
    const int screen = static_cast<int>(QGuiApplication::screens().indexOf(w->screen()));
    if (screens.empty()) {
      ScreenToDesktop(TopLeftRect{top_left.x(), top_left.y(), cx, cy}, layout_.desktop_cy(), &x, &y);
    } else {
      DesktopPlaceOf(screens, screen, TopLeftRect{top_left.x(), top_left.y(), cx, cy}, &x, &y);
    }
  } else {
    y = info.y + info.cy - cy;  // the top edge stays where it was
  }
  if (x == info.x && y == info.y && cx == info.cx && cy == info.cy) return;
  input_.Resize(frame, x, y, cx, cy);
}

void QtDisplay::OpenFrame(HWND frame) {
  FrameMirror *m = frames_.Find(frame);
  WindowInfo info{};
  FrameInfo fi{};
  if (m == nullptr || !core_->QueryWindowInfo(frame, &info) || !CoreFrame(core_, frame, &fi)) return;
  if (!info.visible || (fi.state & (SWP_MINIMIZE | SWP_HIDE))) input_.Restore(frame);
  m = frames_.Find(frame);  // restoring may have destroyed the frame
  if (m == nullptr) return;
  m->widget()->raise();
  m->widget()->activateWindow();
}

}  // namespace kivro_qt
