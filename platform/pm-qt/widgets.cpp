// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/widgets.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "platform/pm-qt/qt_display.h"

namespace kivro_qt {

// ---- FrameWidget ----------------------------------------------------------

FrameWidget::FrameWidget(QtDisplay *display, HWND hwnd) : QWidget(nullptr, Qt::Window), display_(display), hwnd_(hwnd) {
  TagHwnd(this, hwnd);
  setAttribute(Qt::WA_DeleteOnClose, false);
}

// Accepts null for no client. The client is sized at once because setting it causes no resize
// event of the frame.
void FrameWidget::SetClient(QWidget *client) {
  client_ = client;
  if (client_ != nullptr) client_->setGeometry(rect());
}

void FrameWidget::closeEvent(QCloseEvent *event) {
  // The close is refused in Qt and passed on as a request; the window stays until the display acts
  // on it.
  event->ignore();
  display_->FrameClosedByUser(hwnd_);
}

void FrameWidget::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) display_->FrameStateChangedByUser(hwnd_);
}

// Qt sends this event for moves made by the program as well as by the user, and both are passed
// on.
void FrameWidget::moveEvent(QMoveEvent *event) {
  QWidget::moveEvent(event);
  display_->FrameGeometryChangedByUser(hwnd_);
}

void FrameWidget::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The client gets its new size before the display hears of the change.
  if (client_ != nullptr) client_->setGeometry(rect());
  display_->FrameGeometryChangedByUser(hwnd_);
}

// ---- PanelWidget ----------------------------------------------------------

PanelWidget::PanelWidget(QtDisplay *display, HWND hwnd, QWidget *parent)
    : QWidget(parent), display_(display), hwnd_(hwnd) {
  TagHwnd(this, hwnd);
}

void PanelWidget::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  display_->PanelResized(hwnd_);
}

void PanelWidget::closeEvent(QCloseEvent *event) {
  // A top-level dialog closes like a frame: the window system decides.
  event->ignore();
  display_->FrameClosedByUser(hwnd_);
}

// ---- EntryWidget ----------------------------------------------------------

EntryWidget::EntryWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent)
    : QLineEdit(parent), input_(input), hwnd_(hwnd), unreadable_((style & ES_UNREADABLE) != 0) {
  TagHwnd(this, hwnd);
  setFrame((style & ES_MARGIN) != 0 || (style & ES_READONLY) == 0);
  if (style & ES_CENTER) {
    setAlignment(Qt::AlignCenter);
  } else if (style & ES_RIGHT) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  FollowStyle(style);
  if (style & ES_READONLY) {
    setReadOnly(true);
    if ((style & ES_MARGIN) == 0) {
      // A read-only field without a margin reads as text on the dialog.
      QPalette plain = palette();
      plain.setColor(QPalette::Base, Qt::transparent);
      setPalette(plain);
    }
  }
  if (unreadable_) {
    setEchoMode(QLineEdit::Password);
    // Paste and delete from a menu would mix the user's text with the bullets.
    setContextMenuPolicy(Qt::NoContextMenu);
  }
  connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { SendTyped(text); });
}

void EntryWidget::FollowStyle(ULONG style) {
  const bool takes_focus = (style & ES_READONLY) == 0 || (style & WS_TABSTOP) != 0;
  setFocusPolicy(takes_focus ? Qt::StrongFocus : Qt::NoFocus);
}

// The window system may answer through ShowText before Type returns. The flag lets ShowText
// recognise that answer as the echo of what was just typed.
void EntryWidget::SendTyped(const QString &text) {
  typing_ = true;
  input_->Type(hwnd_, text.toStdString());
  typing_ = false;
}

void EntryWidget::ShowText(const std::string &display_text) {
  const QString shown = QString::fromStdString(display_text);
  if (unreadable_) {
    // The window system gives one bullet per character. What the user typed
    // comes back, while it is being typed, as just as many bullets: keep it.
    // Any other text is one the module never sees; show its bullets, and let
    // the next edit start from empty.
    if (typing_) {
      // The field keeps as many characters as the window system does: text
      // typed or pasted beyond its limit is cut off, not kept in view.
      const QList<uint> typed = text().toUcs4();
      // Lengths are compared in code points, so a character that takes two UTF-16 units in Qt
      // still matches its single bullet.
      if (shown.toUcs4().size() == typed.size()) return;
      if (shown.toUcs4().size() < typed.size()) {
        // With "abcdef" typed into a field that holds four characters, four bullets come back, and
        // 4 is less than 6, so "abcd" is kept.
        ShowKept(QString::fromUcs4(reinterpret_cast<const char32_t *>(typed.constData()), shown.toUcs4().size()));
        return;
      }
    }
    // The flag is tested as well as the text: typed characters that happen to look like the
    // bullets are not a placeholder yet.
    if (placeholder_ && shown == text()) return;
    // An empty field has no bullets to guard, so the next key is handled in the ordinary way.
    placeholder_ = !shown.isEmpty();
    setText(shown);
    return;
  }
  // Equal text is not set again, because setText would move the cursor and clear the selection and
  // undo history.
  if (shown != text()) ShowKept(shown);
}

void EntryWidget::ShowKept(const QString &kept) {
  const int cursor = cursorPosition();
  setText(kept);
  // setText leaves the cursor at the end, so during typing it goes back to where it was, limited
  // by the new length: from 6 it becomes 4 when the text is cut to four characters, while 2 stays
  // 2.
  if (typing_) setCursorPosition(std::min(cursor, static_cast<int>(kept.size())));
}

// Tells the window system nothing, as setText sends no textEdited. The caller's next edit, or its
// own SendTyped, does that.
void EntryWidget::DropPlaceholder() {
  placeholder_ = false;
  setText(QString());  // also clears the undo history, which holds the bullets
}

// While bullets stand for an unknown text, editing replaces the whole of it. An erasing key
// empties the field; an inserting key empties it and then goes on to QLineEdit. With six bullets
// shown, pressing "a" leaves "a", and that alone is sent. Keys that do neither, such as the
// arrows, leave the bullets.
void EntryWidget::keyPressEvent(QKeyEvent *event) {
  if (unreadable_ && placeholder_ && !isReadOnly()) {
    const bool erases =
        event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete || event->matches(QKeySequence::Cut);
    // Ctrl and Alt combinations can carry text without inserting it, so they are excluded; paste,
    // itself a Ctrl shortcut, is matched separately.
    const bool inserts = (!event->text().isEmpty() && event->text().at(0).isPrint() &&
                          (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) ||
                         event->matches(QKeySequence::Paste);
    if (erases) {
      DropPlaceholder();
      // Sent by hand: the field is already empty, so QLineEdit would find nothing to erase and
      // would report no edit.
      SendTyped(QString());
      event->accept();
      return;
    }
    if (inserts) DropPlaceholder();
  }
  QLineEdit::keyPressEvent(event);
}

void EntryWidget::mousePressEvent(QMouseEvent *event) {
  // The middle button can paste the selection, which would otherwise land among the bullets.
  if (unreadable_ && placeholder_ && event->button() == Qt::MiddleButton) DropPlaceholder();
  QLineEdit::mousePressEvent(event);
}

void EntryWidget::dropEvent(QDropEvent *event) {
  // Dropped text would otherwise be mixed with the bullets, just like pasted text.
  if (unreadable_ && placeholder_) DropPlaceholder();
  QLineEdit::dropEvent(event);
}

// ---- Buttons --------------------------------------------------------------

ButtonWidget::ButtonWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent) : QPushButton(parent) {
  TagHwnd(this, hwnd);
  setAutoDefault(false);
  setDefault((style & BS_DEFAULT) != 0);
  setFocusPolicy((style & BS_NOPOINTERFOCUS) ? Qt::NoFocus : Qt::StrongFocus);
  connect(this, &QPushButton::clicked, this, [input, hwnd] { input->Click(hwnd); });
}

RadioWidget::RadioWidget(CoreInput *input, HWND hwnd, QWidget *parent) : QRadioButton(parent) {
  TagHwnd(this, hwnd);
  // Qt names an auto-exclusive button a radio button (to accessibility as
  // well); a group of its own that is not exclusive keeps Qt from clearing
  // its siblings, whose checks the window system sets.
  setAutoExclusive(true);
  auto *own_group = new QButtonGroup(this);
  own_group->setExclusive(false);
  own_group->addButton(this);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QRadioButton::clicked, this, [input, hwnd] { input->Click(hwnd); });
}

CheckWidget::CheckWidget(CoreInput *input, HWND hwnd, QWidget *parent) : QCheckBox(parent) {
  TagHwnd(this, hwnd);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QCheckBox::clicked, this, [input, hwnd] { input->Click(hwnd); });
}

// ---- ComboWidget ----------------------------------------------------------

ComboWidget::ComboWidget(CoreInput *input, HWND hwnd, QWidget *parent) : QComboBox(parent) {
  TagHwnd(this, hwnd);
  setEditable(false);
  setFocusPolicy(Qt::StrongFocus);
  setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
  // A shown text that is no item is still the list's text, not a hint.
  QPalette shown = palette();
  shown.setColor(QPalette::PlaceholderText, shown.color(QPalette::ButtonText));
  setPalette(shown);
  connect(this, &QComboBox::activated, this, [input, hwnd](int index) { input->PickItem(hwnd, index); });
}

// Brings the list, the selection and the shown text in line with the window system. The items are
// rebuilt only if they differ, which spares a long list needless work.
void ComboWidget::ShowList(const std::vector<std::string> &items, LONG selection, const std::string &shown_text) {
  const QSignalBlocker block(this);
  QStringList texts;
  for (const auto &item : items) texts << QString::fromStdString(item);
  bool same = count() == texts.size();
  for (int i = 0; same && i < count(); ++i) same = itemText(i) == texts[i];
  if (!same) {
    clear();
    addItems(texts);
  }
  const QString shown = QString::fromStdString(shown_text);
  // An invalid selection falls back to the item with the shown text. With items "A" and "B" and
  // selection -1, the text "B" gives index 1; "C" gives -1 and appears as the placeholder.
  int index = selection >= 0 && selection < count() ? selection : findText(shown);
  setPlaceholderText(index < 0 ? shown : QString());
  // An index of -1 deselects, which is what makes Qt draw the placeholder text.
  setCurrentIndex(index);
}

// ---- SpinWidget -----------------------------------------------------------

SpinWidget::SpinWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent)
    : QSpinBox(parent), input_(input), hwnd_(hwnd) {
  TagHwnd(this, hwnd);
  setWrapping(true);
  setFocusPolicy(Qt::StrongFocus);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(false);
  setRange(0, 0);
  if (style & SPBS_READONLY) lineEdit()->setReadOnly(true);
  connect(lineEdit(), &QLineEdit::textEdited, this,
          [input, hwnd](const QString &text) { input->Type(hwnd, text.toStdString()); });
}

// Shows the item at index. An index outside the list changes nothing but the stored items and the
// range.
void SpinWidget::ShowItems(const std::vector<std::string> &items, LONG index) {
  const QSignalBlocker block(this);
  QStringList texts;
  for (const auto &item : items) texts << QString::fromStdString(item);
  if (texts != items_) {
    items_ = texts;
    // Three items give the range 0 to 2; an empty list gives 0 to 0, because the end may not fall
    // below the start.
    setRange(0, std::max<int>(0, static_cast<int>(items_.size()) - 1));
  }
  if (index >= 0 && index < items_.size()) {
    if (value() != index) {
      setValue(index);
    } else if (lineEdit()->text() != items_[index] && !lineEdit()->hasFocus()) {
      // When the index stays the same but its item's text changed, setValue would do nothing, so
      // the text is written directly. A field with the focus is left alone, as the user may be
      // typing in it.
      lineEdit()->setText(items_[index]);
    }
  }
}

// Replaces Qt's own stepping and leaves the value as it is: the step goes to the window system,
// and the resulting index is shown through ShowItems.
void SpinWidget::stepBy(int steps) { input_->Spin(hwnd_, steps); }

QString SpinWidget::textFromValue(int value) const {
  return value >= 0 && value < items_.size() ? items_[value] : QString();
}

// Text that is no item keeps the current value, so a half-typed word does not select something
// else. Of equal items the first is taken.
int SpinWidget::valueFromText(const QString &text) const {
  const int index = static_cast<int>(items_.indexOf(text));
  return index >= 0 ? index : value();
}

QValidator::State SpinWidget::validate(QString &input, int & /*pos*/) const {
  // Anything may be typed; only a whole item is a value.
  return items_.contains(input) ? QValidator::Acceptable : QValidator::Intermediate;
}

// Both arrows stay enabled at either end, to match the wrapping set in the constructor.
QAbstractSpinBox::StepEnabled SpinWidget::stepEnabled() const {
  if (items_.isEmpty() || !isEnabled()) return StepNone;
  return StepUpEnabled | StepDownEnabled;
}

// ---- GroupBoxWidget -------------------------------------------------------

GroupBoxWidget::GroupBoxWidget(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void GroupBoxWidget::SetTitle(const QString &title) {
  if (title == title_) return;
  title_ = title;
  update();
}

// Draws the style's frame into a transparent image and looks down its middle column for the first
// painted pixel. The result is cached, as this would be costly at each paint.
int GroupBoxWidget::FrameInset(const QStyleOptionFrame &option) const {
  // Some styles leave room for a title above the frame they draw. Find where
  // the frame's top line really lands, once per style and font.
  const QString key = style()->name() + "/" + font().key();
  if (key == inset_key_) return inset_;
  QImage probe(64, 96, QImage::Format_ARGB32_Premultiplied);
  probe.fill(Qt::transparent);
  {
    QPainter p(&probe);
    QStyleOptionFrame o = option;
    o.rect = probe.rect();
    style()->drawPrimitive(QStyle::PE_FrameGroupBox, &o, &p, nullptr);
  }
  // Stays 0 if the style paints nothing in that column.
  inset_ = 0;
  for (int y = 0; y < probe.height(); ++y) {
    if (qAlpha(probe.pixel(probe.width() / 2, y)) != 0) {
      inset_ = y;
      break;
    }
  }
  inset_key_ = key;
  return inset_;
}

void GroupBoxWidget::paintEvent(QPaintEvent * /*event*/) {
  QPainter painter(this);
  const QFontMetrics metrics = fontMetrics();
  const int title_height = metrics.height();
  const int pad = metrics.averageCharWidth() / 2 + 1;
  QRect text_rect;
  if (!title_.isEmpty()) {
    // The mnemonic mark is not drawn as a character, so it is not measured. With a pad of 5 the
    // gap starts at 10, and the limit of width minus 30 keeps its end at least 10 from the right
    // edge.
    const int text_width = std::min(metrics.horizontalAdvance(QString(title_).remove('&')), width() - 6 * pad);
    text_rect = QRect(2 * pad, 0, text_width + 2 * pad, title_height);
  }
  // The frame runs through the middle of the title, with a gap for its text.
  painter.save();
  // The title's gap is cut out of the clip region, so the style's frame line is left out there
  // without being painted over.
  painter.setClipRegion(QRegion(rect()).subtracted(QRegion(text_rect)));
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = 1;
  frame.midLineWidth = 0;
  frame.features = QStyleOptionFrame::None;
  frame.frameShape = QFrame::StyledPanel;
  // Moves the frame so that its line falls on the title's middle: a title 20 high and an inset of
  // 4 give a top of 6, and 6 + 4 is 10.
  const int top = title_height / 2 - FrameInset(frame);
  frame.rect = rect().adjusted(0, top, 0, 0);
  style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &painter, this);
  // Lifts the clip; otherwise the title would be cut away by its own gap.
  painter.restore();
  if (text_rect.isNull()) return;
  style()->drawItemText(&painter, text_rect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), title_,
                        QPalette::WindowText);
}

// ---- HelpWidget -----------------------------------------------------------

HelpWidget::HelpWidget(CoreInput *input, HWND hwnd)
    : QWidget(nullptr, Qt::Window), input_(input), hwnd_(hwnd), browser_(new QTextBrowser(this)) {
  TagHwnd(this, hwnd);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  browser_->setOpenLinks(false);
  resize(520, 380);
}

void HelpWidget::ShowPanel(const QString &window_title, const QString &title,
                           const std::vector<std::string> &paragraphs) {
  setWindowTitle(window_title);
  // Titles and paragraphs are plain text; escaping makes characters such as "<" and "&" appear as
  // themselves.
  QString html = "<h2>" + title.toHtmlEscaped() + "</h2>";
  for (const auto &paragraph : paragraphs) {
    html += "<p>" + QString::fromStdString(paragraph).toHtmlEscaped() + "</p>";
  }
  browser_->setHtml(html);
}

void HelpWidget::keyPressEvent(QKeyEvent *event) {
  // Escape closes the help window, also where no window manager offers a
  // close button.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    input_->CloseHelp(hwnd_);
    return;
  }
  // Other keys, and Escape with a modifier, keep Qt's usual handling.
  QWidget::keyPressEvent(event);
}

void HelpWidget::closeEvent(QCloseEvent *event) {
  // As with a frame, Qt does not close the window itself; the request goes to the window system.
  event->ignore();
  input_->CloseHelp(hwnd_);
}

}  // namespace kivro_qt
