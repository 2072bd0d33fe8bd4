// SPDX-License-Identifier: GPL-2.0-or-later
// A frame's tray icon with its Open and Close menu (also for a tray that
// starts after the program), and the desktop notifications whose action
// opens the frame.
#include <memory>
#include <string>

#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/base/diagnose.h"
#include "platform/pm-qt/core_queries.h"
#include "platform/pm-qt/layout.h"
#include "platform/pm-qt/notifications.h"
#include "platform/pm-qt/qt_display.h"
#include "platform/pm-qt/status_notifier_item.h"

namespace kivro_qt {

void QtDisplay::MakeTray(HWND hwnd, FrameMirror *frame_mirror) {
  if (!(frame_mirror->flags() & FCF_TASKLIST)) return;
  QWidget *frame = frame_mirror->widget();
  // Qt puts its tray icons on the bus only where a tray is there as the
  // first is made; a tray on the bus that comes later gets an item of ours.
  const bool bus_tray_now = StatusNotifierHostThere();
  auto *tray = new QSystemTrayIcon(frame);
  tray->setObjectName("kivro-tray");
  FrameInfo fi{};
  CoreFrame(core_, hwnd, &fi);
  UseQtTranslations(fi.language);
  auto text_or = [](const std::string &text, const char *english) {
    return QString::fromStdString(MnemonicToQt(text.empty() ? std::string(english) : text));
  };
  auto *menu = new QMenu(frame);
  menu->setObjectName("kivro-tray-menu");
  QAction *open = menu->addAction(text_or(fi.open_text, "Open"));
  open->setObjectName("kivro-tray-open");
  QAction *close = menu->addAction(text_or(fi.close_text, "Close"));
  close->setObjectName("kivro-tray-close");
  connect(open, &QAction::triggered, this, [this, hwnd] { OpenFrame(hwnd); });
  connect(close, &QAction::triggered, this, [this, hwnd] { input_.Close(hwnd); });
  connect(tray, &QSystemTrayIcon::activated, this, [this, hwnd](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) OpenFrame(hwnd);
  });
  tray->setContextMenu(menu);
  // (Where an XEmbed tray holds Qt's icon already, a second icon would only
  // double it.)
  StatusNotifierItem *late_item = nullptr;
  if (!bus_tray_now && !QSystemTrayIcon::isSystemTrayAvailable()) {
    late_item = new StatusNotifierItem([this, hwnd] { OpenFrame(hwnd); }, menu, frame);
  }
  frame_mirror->SetTray(tray, late_item);
  if ((frame_mirror->flags() & FCF_HIDEBUTTON) && !QSystemTrayIcon::isSystemTrayAvailable()) {
    Diagnose(
        "started hidden, and this desktop has no system tray to open the window "
        "from; the window opens from a tray that starts later, or when kivro is started again");
  }
}

bool QtDisplay::ShowNotification(HWND frame, PCSZ title, PCSZ text) {
  Mirror *m = core_ != nullptr ? Find(frame) : nullptr;
  // The user looking at the window sees the news there already.
  if (m == nullptr || m->widget->isActiveWindow()) return false;
  if (!notifications_) {
    notifications_ = std::make_unique<Notifications>([this](HWND f) { OpenFrame(f); });
  }
  FrameInfo fi{};
  CoreFrame(core_, frame, &fi);
  const QString open = QString::fromStdString(StripMnemonic(fi.open_text.empty() ? "Open" : fi.open_text));
  // The frame's title is the program's name.
  const QString program = QString::fromStdString(CoreDisplayText(core_, frame));
  return notifications_->Show(frame, program, QString::fromUtf8(title), QString::fromUtf8(text), open);
}

}  // namespace kivro_qt
