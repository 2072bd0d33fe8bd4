// SPDX-License-Identifier: GPL-2.0-or-later
// The Qt display: mirrors every window of the window system as a Qt widget.
//
// On each change notification it reads the window's new state through the
// core's queries and applies it to the widget; the widgets hand the user's
// actions to CoreInput. Placement keeps every control where its template puts
// it from the parent's top left, grown to the height its text needs around the
// same middle. The frame's place is converted between the desktop's
// coordinates (origin bottom left, device pixels) and Qt's screens (origin
// top left), and a frame shown or opened is put onto a screen (see
// screen_fit.h). While
// the window system waits for messages, WaitForEvents runs Qt's event loop
// until the queue's wake descriptor is readable or input was delivered.
// While the core waits on the network (BusyWait), Qt's loop runs too, so the
// windows paint and the tray answers; what is safe during the wait (the
// frame's state and place, a tab, a close) reaches the core at once, the
// rest of the user's input to the windows is dropped (a second press of a
// button is not queued behind the first), also the input Qt had not yet
// taken when the wait ended.
//
// The class's parts live in files by concern: qt_display.cpp its start and
// stop, mirrors.cpp the mirrors and what they show, mirror_layout.cpp their
// places (what the layout keeps between passes in layout_state.h),
// frames.cpp frames and the user's actions on them (each frame's own state,
// its tray icon and icon in frame_mirrors.h), tray.cpp the tray icon and
// notifications, input_filter.cpp the input from Qt, event_loop.cpp the
// waits (the busy wait's own state in busy_wait.h), message_box.cpp the
// message box.
//
// Thread rules: everything runs on the UI thread (the core's rule for the
// display module).
// REQUIRES: Start returned true before any other call; Stop last.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/base/thread.h"
#include "platform/pm-qt/busy_wait.h"
#include "platform/pm-qt/core_input.h"
#include "platform/pm-qt/frame_icons.h"
#include "platform/pm-qt/frame_mirrors.h"
#include "platform/pm-qt/layout.h"
#include "platform/pm-qt/layout_state.h"
#include "platform/pm/display.h"

class QEventLoop;
class QSocketNotifier;
class QApplication;
class QTranslator;

namespace kivro_qt {
class Notifications;
}  // namespace kivro_qt

namespace kivro_qt {

class FrameWidget;
class NotebookWidget;

class QtDisplay : public QObject {
 public:
  QtDisplay();
  ~QtDisplay() override;

  bool Start(const PmCoreInterface *core);
  void Stop();
  void Changed(HWND hwnd, DisplayChange change);
  void WaitForEvents();
  int BusyWait(pollfd *fds, nfds_t count, int timeout_ms);
  bool ShowNotification(HWND frame, PCSZ title, PCSZ text);
  ULONG ShowMessageBox(HWND owner, PCSZ text, PCSZ title, ULONG id, ULONG style);

  // Called by the widgets.
  CoreInput *input() { return &input_; }
  void FrameClosedByUser(HWND frame);
  void FrameStateChangedByUser(HWND frame);
  void FrameGeometryChangedByUser(HWND frame);
  void PanelResized(HWND panel);
  /// Shows and raises a frame, also one never shown (the tray's Open).
  void OpenFrame(HWND frame);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  struct Mirror {
    HWND hwnd = 0;
    WindowKind kind = WindowKind::kProgram;
    HWND parent = 0;
    ULONG style = 0;
    QPointer<QWidget> widget;
    bool notebook_button = false;
    HWND labels = 0;           // a static text: the field it labels
    QPointer<QLabel> caption;  // a field that a button labels: its hidden label
  };

  // mirrors.cpp
  Mirror *Find(HWND hwnd);
  Mirror *Ensure(HWND hwnd);
  /// The window's widget; null when the window is not mirrored.
  QWidget *WidgetOf(HWND hwnd);
  /// Lets the window's mirror, frame mirror and place facts go (not its widget).
  void Forget(HWND hwnd);
  void EnsureTree(HWND parent);
  bool OnHiddenPage(HWND hwnd, WindowInfo info);
  void MirrorDeferredPages();
  QWidget *ParentWidgetFor(const WindowInfo &info);
  void Create(HWND hwnd, const WindowInfo &info);
  void Destroy(HWND hwnd);
  void ApplyAll(Mirror *m);
  /// Enabled state and what the style lets the user do (a field's focus).
  void ApplyEnabled(Mirror *m, const WindowInfo &info);
  void ApplyText(Mirror *m);
  void ApplyMle(Mirror *m);
  void ApplyVisibility(Mirror *m);
  void ApplyFocus(Mirror *m);
  void ScheduleFocusSync();
  void SyncFocus();
  void ApplyNotebook(Mirror *m);
  void ApplyHelp(Mirror *m);

  // mirror_layout.cpp
  void ApplyGeometry(Mirror *m);
  /// The template rectangles of a control's siblings that it must not grow into.
  std::vector<TopLeftRect> SiblingRows(HWND self, HWND parent);
  QSize PageContent(HWND page);
  /// A dialog's mirrored controls, their template places, in template order.
  struct DialogControls {
    std::vector<HWND> hwnds;
    std::vector<LabelPlace> places;
    std::vector<TopLeftRect> rects;
  };
  /// Puts a dialog's controls into their group boxes, in reading order, each
  /// field named and labelled by its label.
  void ArrangeForReaders(HWND dialog);
  /// Makes each control the child of the group box whose frame holds it.
  void PutIntoGroups(QWidget *dialog_widget, const DialogControls &controls);
  /// Names each field by its label (and a spin button's unit) and relates them.
  void LabelFields(const DialogControls &controls);
  /// Makes a static text the label of field: its buddy.
  void Relate(Mirror *label, Mirror *field);
  /// Orders the children of the dialog and its group boxes as a reader reads them.
  void OrderForReading(const DialogControls &controls);
  /// Where w's holder (a group box) stands in dialog_widget; 0, 0 when w
  /// stands in the dialog itself.
  static QPoint HolderOffset(QWidget *w, QWidget *dialog_widget);
  void ScheduleLayout();
  void LayoutPass();

  // frames.cpp
  void ApplyFrame(Mirror *m);
  void ApplyIcon(HWND hwnd, FrameMirror *frame);
  /// Gives the core the frame's place and size as the window system shows
  /// them, when they differ from the core's.
  void TakeFrameGeometry(HWND frame);

  // tray.cpp
  void MakeTray(HWND hwnd, FrameMirror *frame);

  // qt_display.cpp
  void UseQtTranslations(const std::string &language);

  // event_loop.cpp
  void Wake();
  /// Draws the shown top-level windows now (a busy wait begins).
  void RedrawShownWindows();

  // input_filter.cpp
  bool IsMirroredWindow(QObject *object) const;
  static bool IsUserInput(QEvent::Type type);
  static bool IsPointerInput(QEvent::Type type);
  HWND HwndOf(QObject *object) const;

  CoreInput input_;
  const PmCoreInterface *core_ = nullptr;
  std::unique_ptr<QApplication> own_app_;
  JoinableThread bus_connection_;  // ConnectSessionBusAhead
  std::unique_ptr<QSocketNotifier> wake_notifier_;
  QEventLoop *wait_loop_ = nullptr;
  bool woken_ = false;
  BusyWaiter busy_wait_;
  // Until a shown frame is first drawn, the pages its notebook does not
  // show are not mirrored (a page is when it comes on top): the window
  // appears sooner by what their widgets cost. They are mirrored at the
  // event loop's next turn after that drawing, or at its first turn when no
  // frame is being shown.
  bool pages_deferred_ = true;
  bool frame_awaits_paint_ = false;
  std::unordered_map<HWND, Mirror> mirrors_;
  FrameMirrors frames_;
  LayoutState layout_;
  FrameIcons icons_;
  std::unique_ptr<QTranslator> qt_translator_;
  std::unique_ptr<Notifications> notifications_;
  std::string qt_language_;
};

}  // namespace kivro_qt
