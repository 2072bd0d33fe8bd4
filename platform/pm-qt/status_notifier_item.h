// SPDX-License-Identifier: GPL-2.0-or-later
// The frame's tray icon as a StatusNotifierItem of our own, for a tray on
// the session bus that starts after the program.
//
// Qt decides once, when its first tray icon is made, whether tray icons go
// to a StatusNotifierWatcher on the bus, and never asks again: a panel that
// comes up after the program (at login, where autostart may be first) never
// gets Qt's icon. An XEmbed tray that comes later does, since Qt watches the
// X screen for it. So where there was no watcher when the tray icon was
// made, this watches the bus for one (its name, and its host's
// registration) and then registers an item of its own with it: the icon,
// the title, Activate opening the window and ContextMenu showing the tray's
// menu.
//
// Thread rules: UI thread only.
// REQUIRES: the QApplication exists.
#pragma once

#include <functional>

#include <QDBusArgument>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QDBusServiceWatcher;
class QMenu;

namespace kivro_qt {

/// One rendering of the icon as the item's IconPixmap carries it (ARGB32
/// in network byte order).
struct ItemPixmap {
  int width = 0;
  int height = 0;
  QByteArray argb;
};
using ItemPixmaps = QList<ItemPixmap>;

QDBusArgument &operator<<(QDBusArgument &argument, const ItemPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, ItemPixmap &pixmap);

/// True when a StatusNotifierWatcher with a host is on the session bus.
bool StatusNotifierHostThere();

class StatusNotifierItem : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QString IconName READ IconName)
  Q_PROPERTY(kivro_qt::ItemPixmaps IconPixmap READ IconPixmap)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)

 public:
  /// open runs for Activate; menu is shown for ContextMenu.
  StatusNotifierItem(std::function<void()> open, QMenu *menu, QObject *parent);

  void SetIcon(const QIcon &icon);
  void SetTitle(const QString &title);
  /// True once a watcher has taken the item.
  bool registered() const { return registered_; }

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const { return QStringLiteral("kivro"); }
  QString Title() const { return title_; }
  QString Status() const { return QStringLiteral("Active"); }
  QString IconName() const { return QString(); }
  ItemPixmaps IconPixmap() const;
  bool ItemIsMenu() const { return false; }

 public slots:
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void ContextMenu(int x, int y);
  void Scroll(int delta, const QString &orientation);

 signals:
  void NewIcon();
  void NewTitle();

 private slots:
  void WatcherCame();

 private:
  void Register();

  std::function<void()> open_;
  QPointer<QMenu> menu_;
  QIcon icon_;
  QString title_;
  QDBusServiceWatcher *watcher_ = nullptr;
  bool exported_ = false;
  bool registered_ = false;
};

}  // namespace kivro_qt

Q_DECLARE_METATYPE(kivro_qt::ItemPixmap)
Q_DECLARE_METATYPE(kivro_qt::ItemPixmaps)
