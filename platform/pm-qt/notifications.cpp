// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/notifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace kivro_qt {
namespace {

// Sends notifications over the session bus without waiting for the answer, and leads a click back
// to the frame it concerns. Show fills shown_ once the service's reply brings an id; ActionInvoked
// looks the id up there, and NotificationClosed removes it.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kDefaultExpiry = -1;  // the service decides

}  // namespace

Notifications::Notifications(std::function<void(HWND)> open) : open_(std::move(open)) {}

bool Notifications::ServiceRuns() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  if (bus.interface()->isServiceRegistered(kService).value()) return true;
  // A service that is not running yet but can be activated counts too, since the bus starts it
  // when the call arrives.
  return bus.interface()->activatableServiceNames().value().contains(kService);
}

bool Notifications::Show(HWND frame, const QString &program, const QString &title, const QString &text,
                         const QString &open_label) {
  if (!ServiceRuns()) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Subscribing comes before the first Notify, so its signals find their slots connected;
  // listening_ keeps it to one time.
  if (!listening_) {
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(NotificationClosed(uint, uint)));
    listening_ = true;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // The desktop entry is named for the executable (kivro.desktop).
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QCoreApplication::applicationName()}};
  // Order and types must match Notify's signature, hence the uint cast. The zero replaces no
  // earlier notification, and "default" is the action key that ActionInvoked compares.
  call << program << uint(0) << QStringLiteral("kivro-notset") << title << text
       << QStringList{QStringLiteral("default"), open_label} << hints << kDefaultExpiry;
  // The answer carries the id that a click names; the loop goes on meanwhile.
  auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, frame](QDBusPendingCallWatcher *w) {
    const QDBusPendingReply<uint> reply = *w;
    // An error reply stores nothing, although Show has already returned true: its result means
    // sent, not shown.
    if (reply.isValid()) shown_[reply.value()] = frame;
    w->deleteLater();
  });
  return true;
}

void Notifications::ActionInvoked(uint id, const QString &action) {
  auto it = shown_.find(id);
  if (it == shown_.end() || action != QStringLiteral("default")) return;
  // The frame is copied out first, so open_ does not depend on the entry staying in the map.
  const HWND frame = it->second;
  open_(frame);
}

void Notifications::NotificationClosed(uint id, uint) { shown_.erase(id); }

}  // namespace kivro_qt
