#include "platform/pm-qt/widgets.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/pm-qt/layout.h"
#include "platform/pm-qt/qt_display.h"

namespace kivro_qt {
namespace {

void Tag(QWidget *w, HWND hwnd) { w->setProperty(kHwndProperty, static_cast<uint>(hwnd)); }

}  // namespace

// ---- FrameWidget ----------------------------------------------------------

FrameWidget::FrameWidget(QtDisplay *display, HWND hwnd) : QWidget(nullptr, Qt::Window), display_(display), hwnd_(hwnd) {
  Tag(this, hwnd);
  setAttribute(Qt::WA_DeleteOnClose, false);
}

void FrameWidget::SetClient(QWidget *client) {
  client_ = client;
  if (client_ != nullptr) client_->setGeometry(rect());
}

void FrameWidget::closeEvent(QCloseEvent *event) {
  event->ignore();
  display_->FrameClosedByUser(hwnd_);
}

void FrameWidget::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) display_->FrameStateChangedByUser(hwnd_);
}

void FrameWidget::moveEvent(QMoveEvent *event) {
  QWidget::moveEvent(event);
  display_->FrameGeometryChangedByUser(hwnd_);
}

void FrameWidget::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (client_ != nullptr) client_->setGeometry(rect());
  display_->FrameGeometryChangedByUser(hwnd_);
}

// ---- PanelWidget ----------------------------------------------------------

PanelWidget::PanelWidget(QtDisplay *display, HWND hwnd, QWidget *parent)
    : QWidget(parent), display_(display), hwnd_(hwnd) {
  Tag(this, hwnd);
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
  Tag(this, hwnd);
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
      if (shown.toUcs4().size() == typed.size()) return;
      if (shown.toUcs4().size() < typed.size()) {
        ShowKept(QString::fromUcs4(reinterpret_cast<const char32_t *>(typed.constData()), shown.toUcs4().size()));
        return;
      }
    }
    if (placeholder_ && shown == text()) return;
    placeholder_ = !shown.isEmpty();
    setText(shown);
    return;
  }
  if (shown != text()) ShowKept(shown);
}

void EntryWidget::ShowKept(const QString &kept) {
  const int cursor = cursorPosition();
  setText(kept);
  if (typing_) setCursorPosition(std::min(cursor, static_cast<int>(kept.size())));
}

void EntryWidget::DropPlaceholder() {
  placeholder_ = false;
  setText(QString());  // also clears the undo history, which holds the bullets
}

void EntryWidget::keyPressEvent(QKeyEvent *event) {
  if (unreadable_ && placeholder_ && !isReadOnly()) {
    const bool erases =
        event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete || event->matches(QKeySequence::Cut);
    const bool inserts = (!event->text().isEmpty() && event->text().at(0).isPrint() &&
                          (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) ||
                         event->matches(QKeySequence::Paste);
    if (erases) {
      DropPlaceholder();
      SendTyped(QString());
      event->accept();
      return;
    }
    if (inserts) DropPlaceholder();
  }
  QLineEdit::keyPressEvent(event);
}

void EntryWidget::mousePressEvent(QMouseEvent *event) {
  if (unreadable_ && placeholder_ && event->button() == Qt::MiddleButton) DropPlaceholder();
  QLineEdit::mousePressEvent(event);
}

void EntryWidget::dropEvent(QDropEvent *event) {
  if (unreadable_ && placeholder_) DropPlaceholder();
  QLineEdit::dropEvent(event);
}

// ---- Buttons --------------------------------------------------------------

ButtonWidget::ButtonWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent) : QPushButton(parent) {
  Tag(this, hwnd);
  setAutoDefault(false);
  setDefault((style & BS_DEFAULT) != 0);
  setFocusPolicy((style & BS_NOPOINTERFOCUS) ? Qt::NoFocus : Qt::StrongFocus);
  connect(this, &QPushButton::clicked, this, [input, hwnd] { input->Click(hwnd); });
}

RadioWidget::RadioWidget(CoreInput *input, HWND hwnd, QWidget *parent) : QRadioButton(parent) {
  Tag(this, hwnd);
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
  Tag(this, hwnd);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QCheckBox::clicked, this, [input, hwnd] { input->Click(hwnd); });
}

// ---- ComboWidget ----------------------------------------------------------

ComboWidget::ComboWidget(CoreInput *input, HWND hwnd, QWidget *parent) : QComboBox(parent) {
  Tag(this, hwnd);
  setEditable(false);
  setFocusPolicy(Qt::StrongFocus);
  setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
  // A shown text that is no item is still the list's text, not a hint.
  QPalette shown = palette();
  shown.setColor(QPalette::PlaceholderText, shown.color(QPalette::ButtonText));
  setPalette(shown);
  connect(this, &QComboBox::activated, this, [input, hwnd](int index) { input->PickItem(hwnd, index); });
}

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
  int index = selection >= 0 && selection < count() ? selection : findText(shown);
  setPlaceholderText(index < 0 ? shown : QString());
  setCurrentIndex(index);
}

// ---- SpinWidget -----------------------------------------------------------

SpinWidget::SpinWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent)
    : QSpinBox(parent), input_(input), hwnd_(hwnd) {
  Tag(this, hwnd);
  setWrapping(true);
  setFocusPolicy(Qt::StrongFocus);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(false);
  setRange(0, 0);
  if (style & SPBS_READONLY) lineEdit()->setReadOnly(true);
  connect(lineEdit(), &QLineEdit::textEdited, this,
          [input, hwnd](const QString &text) { input->Type(hwnd, text.toStdString()); });
}

void SpinWidget::ShowItems(const std::vector<std::string> &items, LONG index) {
  const QSignalBlocker block(this);
  QStringList texts;
  for (const auto &item : items) texts << QString::fromStdString(item);
  if (texts != items_) {
    items_ = texts;
    setRange(0, std::max<int>(0, static_cast<int>(items_.size()) - 1));
  }
  if (index >= 0 && index < items_.size()) {
    if (value() != index) {
      setValue(index);
    } else if (lineEdit()->text() != items_[index] && !lineEdit()->hasFocus()) {
      lineEdit()->setText(items_[index]);
    }
  }
}

void SpinWidget::stepBy(int steps) { input_->Spin(hwnd_, steps); }

QString SpinWidget::textFromValue(int value) const {
  return value >= 0 && value < items_.size() ? items_[value] : QString();
}

int SpinWidget::valueFromText(const QString &text) const {
  const int index = static_cast<int>(items_.indexOf(text));
  return index >= 0 ? index : value();
}

QValidator::State SpinWidget::validate(QString &input, int & /*pos*/) const {
  // Anything may be typed; only a whole item is a value.
  return items_.contains(input) ? QValidator::Acceptable : QValidator::Intermediate;
}

QAbstractSpinBox::StepEnabled SpinWidget::stepEnabled() const {
  if (items_.isEmpty() || !isEnabled()) return StepNone;
  return StepUpEnabled | StepDownEnabled;
}

// ---- MleWidget ------------------------------------------------------------

namespace {
constexpr std::size_t kMostPendingEdits = 64;
}  // namespace

MleWidget::MleWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent)
    : QPlainTextEdit(parent), input_(input), hwnd_(hwnd) {
  Tag(this, hwnd);
  setUndoRedoEnabled(false);
  setLineWrapMode((style & MLS_WORDWRAP) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  setReadOnly((style & MLS_READONLY) != 0);
  if (style & MLS_READONLY) {
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  }
  setFrameShape((style & MLS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
  setVerticalScrollBarPolicy((style & MLS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy((style & MLS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    // Before a flush the document lags the window system's text: its
    // positions would name the wrong bytes, and the flush sets the cursor.
    if (!pending_.empty()) return;
    input_->MoveCursor(hwnd_, MleByteOffset(core_text_, textCursor().position()));
  });
}

bool MleWidget::FollowChange(const MleChange &change) {
  if (!followed_) return false;
  if (change.serial == serial_) return true;  // no edit since
  if (change.serial - serial_ != change.edits.size()) return false;
  pending_.insert(pending_.end(), change.edits.begin(), change.edits.end());
  serial_ = change.serial;
  // A burst of changes while posts keep the loop busy is applied in parts.
  if (pending_.size() >= kMostPendingEdits) {
    Flush();
  } else {
    ScheduleFlush();
  }
  return true;
}

void MleWidget::ShowText(const std::string &core_text, ULONG serial) {
  // The whole text replaces whatever edits are still in hand.
  pending_.clear();
  serial_ = serial;
  followed_ = true;
  if (core_text == core_text_) return;
  const QSignalBlocker block(this);
  const TextEdit edit = DiffTexts(core_text_, core_text);
  const LONG from = MleDisplayPosition(core_text_, static_cast<ULONG>(edit.prefix));
  const LONG to = MleDisplayPosition(core_text_, static_cast<ULONG>(edit.prefix + edit.removed));
  QTextCursor cursor(document());
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  cursor.insertText(QString::fromStdString(MleDisplayText(edit.inserted)));
  core_text_ = core_text;
  display_length_ = MleDisplayPosition(core_text_, static_cast<ULONG>(core_text_.size()));
}

void MleWidget::ShowCursor(ULONG anchor, ULONG cursor) {
  anchor_ = anchor;
  cursor_ = cursor;
  cursor_pending_ = true;
  if (pending_.empty()) {
    ApplyCursor();
  } else {
    ScheduleFlush();
  }
}

void MleWidget::ScheduleFlush() {
  if (flush_scheduled_) return;
  flush_scheduled_ = true;
  // Dropped with the widget: the context object goes first.
  QMetaObject::invokeMethod(
      this, [this] { Flush(); }, Qt::QueuedConnection);
}

void MleWidget::Flush() {
  flush_scheduled_ = false;
  const QSignalBlocker block(this);
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    MleEdit edit = pending_[i];
    // Insertions that follow one another (a stamp, then its line) go in as one.
    while (i + 1 < pending_.size() && edit.removed == 0 && pending_[i + 1].removed == 0 &&
           pending_[i + 1].offset == edit.offset + edit.inserted.size()) {
      edit.inserted += pending_[++i].inserted;
    }
    ApplyEdit(edit);
  }
  pending_.clear();
  ApplyCursor();
}

void MleWidget::ApplyEdit(const MleEdit &edit) {
  std::size_t from = std::min<std::size_t>(edit.offset, core_text_.size());
  std::size_t to = std::min<std::size_t>(from + edit.removed, core_text_.size());
  std::string inserted = edit.inserted;
  // The display shows "\r\n" as one line end: an edit that would split one
  // in the old text, or join one in the new, takes the neighbouring byte in.
  if (from > 0 && core_text_[from - 1] == '\r') {
    --from;
    inserted.insert(inserted.begin(), '\r');
  }
  if (to < core_text_.size() && core_text_[to] == '\n') {
    ++to;
    inserted.push_back('\n');
  }
  const LONG start = DisplayPosition(static_cast<ULONG>(from));
  const LONG end = DisplayPosition(static_cast<ULONG>(to));
  QTextCursor cursor(document());
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  if (inserted.empty()) {
    cursor.removeSelectedText();
  } else {
    cursor.insertText(QString::fromStdString(MleDisplayText(inserted)));
  }
  display_length_ += MleDisplayPosition(inserted, static_cast<ULONG>(inserted.size())) - (end - start);
  core_text_.replace(from, to - from, inserted);
}

void MleWidget::ApplyCursor() {
  if (!cursor_pending_) return;
  cursor_pending_ = false;
  const int position = DisplayPosition(cursor_);
  const int anchor_position = anchor_ == cursor_ ? position : DisplayPosition(anchor_);
  QTextCursor cursor = textCursor();
  // The user's own selection ends where the window system's cursor is: keep it.
  if (cursor.position() == position && (anchor_ == cursor_ || cursor.anchor() == anchor_position)) return;
  const QSignalBlocker block(this);
  cursor.setPosition(anchor_position);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

LONG MleWidget::DisplayPosition(ULONG byte_offset) const {
  if (byte_offset <= core_text_.size() / 2) return MleDisplayPosition(core_text_, byte_offset);
  return MleDisplayPositionFromEnd(core_text_, byte_offset, display_length_);
}

// ---- NotebookWidget -------------------------------------------------------

NotebookWidget::NotebookWidget(CoreInput *input, HWND hwnd, QWidget *parent)
    : QWidget(parent), input_(input), hwnd_(hwnd), tabs_(new QTabWidget(this)), button_area_(new QWidget(this)) {
  Tag(this, hwnd);
  tabs_->setTabPosition(QTabWidget::North);
  tabs_->setDocumentMode(false);
  tabs_->tabBar()->setFocusPolicy(Qt::StrongFocus);
  tabs_->tabBar()->setProperty(kHwndProperty, static_cast<uint>(hwnd));
  tabs_->setFocusPolicy(Qt::NoFocus);
  button_area_->setObjectName("kivro-button-area");
  // The tabs come first for a reader too, as they stand above the pages:
  // Qt gives a widget's children in the order of its stack. The pages'
  // stack draws nothing of its own over the tabs.
  if (auto *stack = tabs_->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
    tabs_->tabBar()->stackUnder(stack);
  }
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < page_ids_.size()) {
      input_->PickTab(hwnd_, page_ids_[static_cast<std::size_t>(index)]);
    }
  });
}

void NotebookWidget::ShowPages(const std::vector<Page> &pages, ULONG top_page, const std::vector<Button> &buttons) {
  const QSignalBlocker block(tabs_);
  // Tabs: one container per page, in notebook order.
  while (tabs_->count() > static_cast<int>(pages.size())) {
    QWidget *container = tabs_->widget(tabs_->count() - 1);
    tabs_->removeTab(tabs_->count() - 1);
    for (QObject *child : container->children()) {
      if (auto *w = qobject_cast<QWidget *>(child)) {
        w->hide();
        w->setParent(this);
      }
    }
    delete container;
  }
  page_ids_.clear();
  int top_index = -1;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Page &page = pages[i];
    page_ids_.push_back(page.id);
    if (page.id == top_page) top_index = static_cast<int>(i);
    const QString tab = QString::fromStdString(MnemonicToQt(page.tab_text.toStdString()));
    if (static_cast<int>(i) >= tabs_->count()) {
      auto *container = new QWidget;
      auto *layout = new QVBoxLayout(container);
      layout->setContentsMargins(0, 0, 0, 0);
      tabs_->addTab(container, tab);
    } else if (tabs_->tabText(static_cast<int>(i)) != tab) {
      tabs_->setTabText(static_cast<int>(i), tab);
    }
    QWidget *container = tabs_->widget(static_cast<int>(i));
    container->setMinimumSize(page.content);
    if (page.window != nullptr && page.window->parentWidget() != container) {
      page.window->setParent(container);
      container->layout()->addWidget(page.window);
    }
    if (page.window != nullptr) page.window->show();
  }
  if (top_index >= 0) tabs_->setCurrentIndex(top_index);

  // The button area shows exactly the top page's notebook buttons.
  for (const Button &old : buttons_) {
    const bool kept =
        std::any_of(buttons.begin(), buttons.end(), [&](const Button &b) { return b.widget == old.widget; });
    if (old.widget != nullptr && !kept) old.widget->hide();
  }
  buttons_ = buttons;
  for (const Button &button : buttons_) {
    if (button.widget->parentWidget() != button_area_) button.widget->setParent(button_area_);
  }
  Relayout();
  updateGeometry();
}

int NotebookWidget::ButtonAreaHeight() const {
  if (buttons_.empty()) return 0;
  int height = 0;
  for (const Button &button : buttons_) height = std::max(height, button.widget->sizeHint().height());
  const int margin = style()->pixelMetric(QStyle::PM_LayoutBottomMargin);
  return height + 2 * margin;
}

void NotebookWidget::Relayout() {
  const int button_height = ButtonAreaHeight();
  tabs_->setGeometry(0, 0, width(), std::max(0, height() - button_height));
  button_area_->setGeometry(0, height() - button_height, width(), button_height);
  const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
  const int spacing = std::max(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing), 6);
  const int top = style()->pixelMetric(QStyle::PM_LayoutBottomMargin);
  auto width_of = [](QWidget *button) { return std::max(button->sizeHint().width(), button->minimumWidth()); };
  int left = margin;
  int right_width = 0;
  for (const Button &button : buttons_) {
    if (button.at_right) right_width += width_of(button.widget) + spacing;
  }
  // The right-hand buttons end at the right margin, but never cover the left ones.
  int right = std::max(left, width() - margin - std::max(0, right_width - spacing));
  for (const Button &button : buttons_) {
    if (button.at_right) continue;
    const int w = width_of(button.widget);
    button.widget->setGeometry(left, top, w, button_height - 2 * top);
    button.widget->show();
    left += w + spacing;
  }
  right = std::max(right, left);
  for (const Button &button : buttons_) {
    if (!button.at_right) continue;
    const int w = width_of(button.widget);
    button.widget->setGeometry(right, top, w, button_height - 2 * top);
    button.widget->show();
    right += w + spacing;
  }
}

QSize NotebookWidget::minimumSizeHint() const {
  QSize tabs = tabs_->minimumSizeHint();
  int buttons_width = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
  for (const Button &button : buttons_) buttons_width += button.widget->sizeHint().width() + 6;
  return QSize(std::max(tabs.width(), buttons_width), tabs.height() + ButtonAreaHeight());
}

void NotebookWidget::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  Relayout();
}

// ---- GroupBoxWidget -------------------------------------------------------

GroupBoxWidget::GroupBoxWidget(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void GroupBoxWidget::SetTitle(const QString &title) {
  if (title == title_) return;
  title_ = title;
  update();
}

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
    const int text_width = std::min(metrics.horizontalAdvance(QString(title_).remove('&')), width() - 6 * pad);
    text_rect = QRect(2 * pad, 0, text_width + 2 * pad, title_height);
  }
  // The frame runs through the middle of the title, with a gap for its text.
  painter.save();
  painter.setClipRegion(QRegion(rect()).subtracted(QRegion(text_rect)));
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = 1;
  frame.midLineWidth = 0;
  frame.features = QStyleOptionFrame::None;
  frame.frameShape = QFrame::StyledPanel;
  const int top = title_height / 2 - FrameInset(frame);
  frame.rect = rect().adjusted(0, top, 0, 0);
  style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &painter, this);
  painter.restore();
  if (text_rect.isNull()) return;
  style()->drawItemText(&painter, text_rect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), title_,
                        QPalette::WindowText);
}

// ---- HelpWidget -----------------------------------------------------------

HelpWidget::HelpWidget(CoreInput *input, HWND hwnd)
    : QWidget(nullptr, Qt::Window), input_(input), hwnd_(hwnd), browser_(new QTextBrowser(this)) {
  Tag(this, hwnd);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  browser_->setOpenLinks(false);
  resize(520, 380);
}

void HelpWidget::ShowPanel(const QString &window_title, const QString &title,
                           const std::vector<std::string> &paragraphs) {
  setWindowTitle(window_title);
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
  QWidget::keyPressEvent(event);
}

void HelpWidget::closeEvent(QCloseEvent *event) {
  event->ignore();
  input_->CloseHelp(hwnd_);
}

}  // namespace kivro_qt
