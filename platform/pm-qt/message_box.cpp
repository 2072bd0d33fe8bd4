// SPDX-License-Identifier: GPL-2.0-or-later
// The message box: a modal QMessageBox with the buttons and icon that its
// style's row in message_box_style gives.
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>

#include "platform/pm-qt/message_box_style.h"
#include "platform/pm-qt/qt_display.h"

namespace kivro_qt {
namespace {

// Shows a message box and waits for its answer. The style is looked up in the plain tables, these
// two helpers turn the rows into Qt's buttons and icon, and after the box closes the pressed
// button is matched back to its row for the MBID_ answer. The OK and Enter choices share one Qt
// button, so a row can't hold both.
QMessageBox::StandardButton QtButton(BoxButton button) {
  switch (button) {
    case BoxButton::kOk:
    case BoxButton::kEnter: return QMessageBox::Ok;
    case BoxButton::kCancel: return QMessageBox::Cancel;
    case BoxButton::kRetry: return QMessageBox::Retry;
    case BoxButton::kAbort: return QMessageBox::Abort;
    case BoxButton::kIgnore: return QMessageBox::Ignore;
    case BoxButton::kYes: return QMessageBox::Yes;
    case BoxButton::kNo: return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kNone: return QMessageBox::NoIcon;
    case BoxIcon::kHand: return QMessageBox::Critical;
    case BoxIcon::kQuestion: return QMessageBox::Question;
    case BoxIcon::kExclamation: return QMessageBox::Warning;
    case BoxIcon::kAsterisk: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

ULONG QtDisplay::ShowMessageBox(HWND owner, PCSZ text, PCSZ title, ULONG /*id*/, ULONG style) {
  QWidget *parent = nullptr;
  if (Mirror *m = Find(owner)) {
    // A hidden owner gives no parent; the box then stands on its own.
    if (m->widget->window()->isVisible()) parent = m->widget->window();
  }
  QMessageBox box(QtIcon(IconForStyle(style)), QString::fromUtf8(title != nullptr ? title : ""),
                  QString::fromUtf8(text != nullptr ? text : ""), QMessageBox::NoButton, parent);
  box.setObjectName("kivro-message-box");
  // Plain text keeps Qt from reading markup in the message: "<b>" shows as typed.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  const BoxButtons &choices = ButtonsForStyle(style);
  QMessageBox::StandardButtons buttons;
  for (const BoxChoice &c : choices.shown()) buttons |= QtButton(c.button);
  box.setStandardButtons(buttons);
  for (const BoxChoice &c : choices.shown()) {
    // The text can be changed only after setStandardButtons has created the button.
    if (c.button == BoxButton::kEnter) box.button(QtButton(c.button))->setText(QObject::tr("Enter"));
  }
  box.setDefaultButton(QtButton(choices.shown().front().button));
  // Posted messages wait while the box is up.
  const bool notifier_was_enabled = wake_notifier_ && wake_notifier_->isEnabled();
  // exec() runs its own event loop, which would otherwise go on serving the notifier.
  if (wake_notifier_) wake_notifier_->setEnabled(false);
  box.exec();
  // Puts back the earlier state instead of just enabling, so a notifier that was off before the
  // box stays off.
  if (wake_notifier_) wake_notifier_->setEnabled(notifier_was_enabled);
  const QAbstractButton *clicked = box.clickedButton();
  for (const BoxChoice &c : choices.shown()) {
    // A null clicked matches no row, and the box's closed_answer is returned.
    if (clicked != nullptr && clicked == box.button(QtButton(c.button))) return c.answer;
  }
  return choices.closed_answer;
}

}  // namespace kivro_qt
