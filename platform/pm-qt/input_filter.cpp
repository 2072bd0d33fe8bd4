// SPDX-License-Identifier: GPL-2.0-or-later
// Input from Qt: the application's event filter hands focus moves and keys
// in the mirrored windows to the window system, and drops the user's input
// while the core is busy (but for the notebook's tabs).
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTabBar>
#include <QTimer>

#include "platform/pm-qt/key_translation.h"
#include "platform/pm-qt/qt_display.h"
#include "platform/pm-qt/widget_properties.h"
#include "platform/pm-qt/widgets.h"

namespace kivro_qt {
namespace {

bool UserFocusReason(Qt::FocusReason reason) {
  return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason;
}

}  // namespace

HWND QtDisplay::HwndOf(QObject *object) const {
  const QVariant v = object != nullptr ? object->property(kHwndProperty) : QVariant();
  return v.isValid() ? static_cast<HWND>(v.toUInt()) : 0;
}

bool QtDisplay::IsMirroredWindow(QObject *object) const {
  auto *w = qobject_cast<QWidget *>(object);
  if (w == nullptr) return false;
  QWidget *window = w->window();
  return HwndOf(window) != 0 && dynamic_cast<HelpWidget *>(window) == nullptr;
}

bool QtDisplay::eventFilter(QObject *watched, QEvent *event) {
  if (frame_awaits_paint_ && event->type() == QEvent::Paint && dynamic_cast<FrameWidget *>(watched) != nullptr) {
    frame_awaits_paint_ = false;
    QTimer::singleShot(0, this, [this] { MirrorDeferredPages(); });
  }
  // While the core is busy the windows only draw; the notebook's tabs still
  // turn the pages, which is safe during the wait.
  if (busy_wait_.active() && IsUserInput(event->type()) && IsMirroredWindow(watched) &&
      !(IsPointerInput(event->type()) && qobject_cast<QTabBar *>(watched) != nullptr)) {
    return true;
  }
  switch (event->type()) {
    case QEvent::FocusIn: {
      const HWND hwnd = HwndOf(watched);
      if (hwnd == 0) return false;
      if (input_.applying()) return false;  // the window system's own focus being shown
      if (UserFocusReason(static_cast<QFocusEvent *>(event)->reason()) && !busy_wait_.active()) {
        input_.Focus(hwnd);
      } else {
        // Qt moved the focus on its own (a window became active): the window
        // system's focus stands.
        ScheduleFocusSync();
      }
      return false;
    }
    case QEvent::ShortcutOverride:
      // Mnemonics and accelerators are the window system's: Qt's own
      // shortcuts never fire inside its windows.
      if (!IsMirroredWindow(watched)) return false;
      event->accept();
      return true;
    case QEvent::KeyPress: {
      if (!IsMirroredWindow(watched)) return false;
      auto *key_event = static_cast<QKeyEvent *>(event);
      USHORT fs = 0, key = 0;
      if (!TranslateKey(key_event, &fs, &key)) return false;
      const bool taken = input_.Key(fs, key);
      // Tab always belongs to the window system, which moves the focus.
      return taken || (key == VK_TAB && (fs & AF_VIRTUALKEY));
    }
    default: return false;
  }
}

bool QtDisplay::IsPointerInput(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
}

bool QtDisplay::IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod: return true;
    default: return false;
  }
}

}  // namespace kivro_qt
