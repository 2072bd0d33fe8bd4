// SPDX-License-Identifier: GPL-2.0-or-later
// Desktop notifications through org.freedesktop.Notifications: a recording
// service of the test's own on the private session bus that the test runs
// under, the test program's frame, and a click signalled back.
#include <chrono>
#include <vector>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTest>

#include "tests/platform/pm-qt/qt_fixture.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Answers Notify with a fresh id and keeps its arguments.
class RecordingService : public QDBusVirtualObject {
 public:
  QString introspect(const QString &) const override {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.Notifications\">"
        "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
        "<arg type=\"u\" direction=\"out\"/></method>"
        "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
        "</interface>");
  }
  bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
    if (message.member() != QStringLiteral("Notify")) return false;
    calls.push_back(message.arguments());
    connection.send(message.createReply(QVariant::fromValue(next_id++)));
    return true;
  }
  std::vector<QList<QVariant>> calls;
  uint next_id = 41;
};

// The service runs on a connection of its own, as another program's would.
QDBusConnection ServiceBus() {
  return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kivro-test-notifications"));
}

class NotificationTest : public QtDisplayTest {
 protected:
  void TearDown() override {
    QDBusConnection bus = ServiceBus();
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QtDisplayTest::TearDown();
  }
  // Runs the loops until check holds; fails after the guard.
  template <class Check>
  bool PumpUntil(Check check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!check()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Pump(std::chrono::seconds(5));
      QTest::qWait(5);
    }
    return true;
  }
};

// One test: Qt's session bus connection lives once per process, and the
// fixture's application once per test.
TEST_F(NotificationTest, shown_where_a_service_runs_and_clicked_opens_the_window) {
  QDBusConnection bus = ServiceBus();
  ASSERT_TRUE(bus.isConnected()) << "runs on a session bus of its own";
  EXPECT_FALSE(WinNotifyUser(frame_, "Ovinta Client", "Connect to localhost timed out."))
      << "shown with no service to show it";
  RecordingService service;
  ASSERT_TRUE(bus.registerVirtualObject(kPath, &service));
  ASSERT_TRUE(bus.registerService(kService));

  ASSERT_TRUE(WinSetWindowText(frame_, "Ovinta Client"));
  // The user has the window in front: the news is there, not in a notification.
  ASSERT_TRUE(WinSetWindowPos(frame_, 0, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE));
  ASSERT_TRUE(PumpUntil([&] { return FrameWidget()->isActiveWindow(); }));
  EXPECT_FALSE(WinNotifyUser(frame_, "Ovinta Client", "Connect to localhost timed out."));

  ASSERT_TRUE(WinSetWindowPos(frame_, 0, 0, 0, 0, 0, SWP_HIDE));
  Pump();
  ASSERT_FALSE(FrameWidget()->isVisible());
  EXPECT_TRUE(WinNotifyUser(frame_, "Connection failed", "Connect to localhost timed out."));
  ASSERT_TRUE(PumpUntil([&] { return !service.calls.empty(); })) << "the service heard nothing";
  ASSERT_EQ(service.calls.size(), 1u) << "the window in front was notified too";
  const QList<QVariant> &args = service.calls[0];
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(args[0].toString(), "Ovinta Client") << "the program's name";
  EXPECT_EQ(args[3].toString(), "Connection failed");
  EXPECT_EQ(args[4].toString(), "Connect to localhost timed out.");
  EXPECT_EQ(args[5].toStringList(), (QStringList{"default", "Open"}));
  const QVariantMap hints = qdbus_cast<QVariantMap>(args[6]);
  EXPECT_EQ(hints.value("desktop-entry").toString(), QCoreApplication::applicationName())
      << "the service finds the program's desktop entry, named for the executable";

  // The user clicks it: the service names the id it gave.
  QDBusMessage clicked = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
  clicked << uint(41) << QStringLiteral("default");
  // The id's answer may still be on its way: signal until the window is up.
  ASSERT_TRUE(PumpUntil([&] {
    bus.send(clicked);
    return WinIsWindowVisible(frame_) && FrameWidget()->isVisible();
  })) << "the click did not open the window";
}

}  // namespace
