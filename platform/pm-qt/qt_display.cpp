// SPDX-License-Identifier: GPL-2.0-or-later
// The display's life: Start binds it to the core and sets up Qt, Stop lets
// every widget go. The other parts of QtDisplay live in files of their own
// (see qt_display.h).
#include "platform/pm-qt/qt_display.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include "platform/base/diagnose.h"
#include "platform/pm-qt/accessibility.h"
#include "platform/pm-qt/display_platform.h"
#include "platform/pm-qt/notifications.h"

namespace kivro_qt {

QtDisplay::QtDisplay()
    : busy_wait_(
          &input_, [this] { RedrawShownWindows(); }, [this] { ScheduleFocusSync(); }) {}

QtDisplay::~QtDisplay() { JoinThread(&bus_connection_); }

bool QtDisplay::Start(const PmCoreInterface *core) {
  if (core == nullptr || core->version != kDisplayInterfaceVersion) return false;
  if (QApplication::instance() == nullptr) {
    own_app_ = StartApplication();
    if (!own_app_) return false;
    ConnectSessionBusAhead(&bus_connection_);
  } else if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) {
    return false;  // widgets need a QApplication
  }
  InstallAccessibleInterfaces();
  core_ = core;
  input_.Bind(core, this, [this] { Wake(); });
  QApplication::setQuitOnLastWindowClosed(false);
  qApp->installEventFilter(this);
  pages_deferred_ = true;
  frame_awaits_paint_ = false;
  QTimer::singleShot(0, this, [this] {
    if (!frame_awaits_paint_) MirrorDeferredPages();
  });

  if (core->wake_fd >= 0) {
    wake_notifier_ = std::make_unique<QSocketNotifier>(core->wake_fd, QSocketNotifier::Read);
    wake_notifier_->setEnabled(false);
    connect(wake_notifier_.get(), &QSocketNotifier::activated, this, [this] { Wake(); });
  }

  const QFontMetrics metrics(QApplication::font());
  QSize desktop(1024, 768);
  if (QScreen *screen = QGuiApplication::primaryScreen()) desktop = screen->geometry().size();
  // Where the display cannot place windows (Wayland), it never reports
  // where they stand either.
  layout_.SetMeasures(metrics.height(), desktop.height(), !QGuiApplication::platformName().startsWith("wayland"));
  core->SetDisplayMetrics(metrics.averageCharWidth(), metrics.height(), desktop.width(), desktop.height());
  return true;
}

void QtDisplay::Stop() {
  if (core_ == nullptr) return;
  qApp->removeEventFilter(this);
  RemoveAccessibleInterfaces();
  std::vector<QPointer<QWidget>> tops;
  for (auto &[hwnd, m] : mirrors_) {
    QWidget *w = m.widget;
    if (w != nullptr && w->isWindow()) tops.push_back(w);
  }
  mirrors_.clear();
  frames_.Clear();
  layout_.Clear();
  for (auto &w : tops) delete w.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  wake_notifier_.reset();
  if (qt_translator_) QCoreApplication::removeTranslator(qt_translator_.get());
  qt_translator_.reset();
  notifications_.reset();
  icons_.Clear();  // pixmaps go before the application
  busy_wait_.RestoreCursor();
  qt_language_.clear();
  core_ = nullptr;
  input_.Bind(nullptr, nullptr, {});
  JoinThread(&bus_connection_);
  own_app_.reset();
}

void QtDisplay::UseQtTranslations(const std::string &language) {
  // Qt's own texts (a field's context menu, message box buttons) in the
  // language of the program's texts, from Qt's translations where installed.
  if (language.empty() || language == "en" || language == qt_language_) return;
  auto translator = std::make_unique<QTranslator>();
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(language), dir)) {
    Diagnose("Qt's texts stay English: no translation \"%s\" in %s", language.c_str(), dir.toLocal8Bit().constData());
    // The failed language is remembered too, so the next call with it neither searches nor reports
    // again. A translator loaded earlier stays installed.
    qt_language_ = language;
    return;
  }
  // The old translator is taken out of the application before the assignment below destroys it.
  if (qt_translator_) QCoreApplication::removeTranslator(qt_translator_.get());
  qt_translator_ = std::move(translator);
  QCoreApplication::installTranslator(qt_translator_.get());
  qt_language_ = language;
}

}  // namespace kivro_qt
