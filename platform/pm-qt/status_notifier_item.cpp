// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/status_notifier_item.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QMenu>
#include <QtEndian>

#include "platform/base/diagnose.h"

namespace kivro_qt {
namespace {

// The watcher's bus name is its interface name too, so this one constant fills both roles in the
// property read, the signal connection and the registration call.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

}  // namespace

// Writes the structure as two ints and a byte array, in the order operator>> reads them; the two
// must change together.
QDBusArgument &operator<<(QDBusArgument &argument, const ItemPixmap &pixmap) {
  argument.beginStructure();
  argument << pixmap.width << pixmap.height << pixmap.argb;
  argument.endStructure();
  return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ItemPixmap &pixmap) {
  argument.beginStructure();
  argument >> pixmap.width >> pixmap.height >> pixmap.argb;
  argument.endStructure();
  return argument;
}

// Asks the bus whether the name is owned before calling its owner. A missing bus, an error reply
// or an empty one all count as no host. The call blocks until the reply comes.
bool StatusNotifierHostThere() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(kWatcherService)) {
    return false;
  }
  // One property read, without the introspection a QDBusInterface makes.
  QDBusMessage get = QDBusMessage::createMethodCall(
      kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Get wraps its result in a D-Bus variant, so the bool is unwrapped in two steps.
  return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

StatusNotifierItem::StatusNotifierItem(std::function<void()> open, QMenu *menu, QObject *parent)
    : QObject(parent), open_(std::move(open)), menu_(menu) {
  // Qt can marshal the IconPixmap property only once both the structure and its list are
  // registered.
  qDBusRegisterMetaType<ItemPixmap>();
  qDBusRegisterMetaType<ItemPixmaps>();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  watcher_ = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
  // A watcher may announce itself before it has a host; WatcherCame then does nothing, and the
  // host's signal below brings a second try.
  connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    registered_ = false;  // a new watcher knows no items
    WatcherCame();
  });
  // A watcher whose host registers after the watcher itself.
  bus.connect(kWatcherService, kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
              SLOT(WatcherCame()));
}

void StatusNotifierItem::SetIcon(const QIcon &icon) {
  icon_ = icon;
  // Until the object is exported there is no one to tell; a host that comes later reads the
  // current icon.
  if (exported_) emit NewIcon();
}

void StatusNotifierItem::SetTitle(const QString &title) {
  title_ = title;
  if (exported_) emit NewTitle();
}

ItemPixmaps StatusNotifierItem::IconPixmap() const {
  ItemPixmaps pixmaps;
  QList<QSize> sizes = icon_.availableSizes();
  // An icon may name no fixed sizes and still be able to draw itself, so two sizes are asked for.
  if (sizes.isEmpty() && !icon_.isNull()) sizes = {QSize(22, 22), QSize(32, 32)};
  for (const QSize &size : sizes) {
    const QImage image = icon_.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) continue;
    ItemPixmap p;
    // The image's own size counts, since QIcon may return a smaller pixmap than the one asked for.
    p.width = image.width();
    p.height = image.height();
    p.argb.resize(image.width() * image.height() * 4);
    auto *out = reinterpret_cast<quint32 *>(p.argb.data());
    for (int y = 0; y < image.height(); ++y) {
      const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
      // A pixel is one 32-bit number in host order; big-endian storage gives the bytes A, R, G, B,
      // so 0xFF102030 goes out as FF 10 20 30.
      for (int x = 0; x < image.width(); ++x) *out++ = qToBigEndian(line[x]);
    }
    pixmaps.push_back(p);
  }
  return pixmaps;
}

void StatusNotifierItem::Activate(int, int) {
  if (open_) open_();
}

void StatusNotifierItem::SecondaryActivate(int, int) {
  if (open_) open_();
}

void StatusNotifierItem::ContextMenu(int x, int y) {
  if (menu_) menu_->popup(QPoint(x, y));
}

void StatusNotifierItem::Scroll(int, const QString &) {}

void StatusNotifierItem::WatcherCame() {
  // Both the watcher's and the host's signal lead here; registered_ keeps the second from
  // registering the item again.
  if (!registered_ && StatusNotifierHostThere()) Register();
}

void StatusNotifierItem::Register() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The object is exported before the watcher hears of it, so that a host can read its properties
  // at once. It stays exported for later watchers, as Qt refuses a second object on the same path.
  if (!exported_) {
    exported_ = bus.registerObject(
        kItemPath, this,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals);
    if (!exported_) {
      Diagnose("the tray's icon could not be offered on the session bus");
      return;
    }
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                     QStringLiteral("RegisterStatusNotifierItem"));
  // The connection's unique name is enough for the watcher to find the item, so no well-known name
  // is claimed.
  call << bus.baseService();
  const QDBusMessage reply = bus.call(call);
  // After a failed call this stays false, and the next watcher or host signal tries again.
  registered_ = reply.type() == QDBusMessage::ReplyMessage;
  if (!registered_) Diagnose("the tray did not take the icon: %s", reply.errorMessage().toLocal8Bit().constData());
}

}  // namespace kivro_qt
