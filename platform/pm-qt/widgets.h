// The Qt widgets that stand for the window system's windows.
//
// Each widget draws what the display gives it and hands the user's actions to
// CoreInput, one call per action: buttons never change their own check
// state, a spin button never steps itself, a tab bar never turns a page on its
// own account. The window system decides, and its change notifications bring
// the new state back.
//
// Thread rules: UI thread only.
// REQUIRES: a QApplication exists.
#pragma once

#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTextBrowser>
#include <QWidget>

#include "platform/pm-qt/core_input.h"
#include "platform/pm/window_query.h"

namespace kivro_qt {

class QtDisplay;

/// The dynamic property that names a widget's window handle (an unsigned int).
inline constexpr const char *kHwndProperty = "kivro_hwnd";
/// The dynamic property that holds the window's id.
inline constexpr const char *kIdProperty = "kivro_id";
/// The dynamic property that names the window's kind ("entryfield", "groupbox", ...).
inline constexpr const char *kKindProperty = "kivro_kind";

/// A frame window: title bar, icon and buttons from the frame flags; its
/// client fills it.
class FrameWidget : public QWidget {
 public:
  FrameWidget(QtDisplay *display, HWND hwnd);
  HWND hwnd() const { return hwnd_; }
  void SetClient(QWidget *client);

 protected:
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  QtDisplay *display_;
  HWND hwnd_;
  QWidget *client_ = nullptr;
};

/// A frame's client or a dialog: places its children from its top left and
/// keeps children that fill it sized with it.
class PanelWidget : public QWidget {
 public:
  PanelWidget(QtDisplay *display, HWND hwnd, QWidget *parent);

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  QtDisplay *display_;
  HWND hwnd_;
};

/// An entry field. An unreadable field only ever holds what the user typed
/// into it; the text the window system holds is shown as its bullets, and
/// the first edit of such a field starts from empty.
class EntryWidget : public QLineEdit {
 public:
  EntryWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent);
  /// Shows the window system's display text.
  void ShowText(const std::string &display_text);
  /// Takes the focus as the style says: a read-only field only as a Tab stop.
  void FollowStyle(ULONG style);
  bool holds_placeholder() const { return placeholder_; }

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  void SendTyped(const QString &text);
  void DropPlaceholder();
  /// Shows text; while typing, the cursor stays where it was within it.
  void ShowKept(const QString &kept);

  CoreInput *input_;
  HWND hwnd_;
  bool unreadable_;
  bool placeholder_ = false;  // the text shown is the window system's bullets
  bool typing_ = false;
};

/// A push button; BS_NOPOINTERFOCUS buttons take no focus.
class ButtonWidget : public QPushButton {
 public:
  ButtonWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent);
};

/// A radio button whose check state only the window system sets.
class RadioWidget : public QRadioButton {
 public:
  RadioWidget(CoreInput *input, HWND hwnd, QWidget *parent);

 protected:
  void nextCheckState() override {}
};

/// A check box whose check state only the window system sets.
class CheckWidget : public QCheckBox {
 public:
  CheckWidget(CoreInput *input, HWND hwnd, QWidget *parent);

 protected:
  void nextCheckState() override {}
};

/// A list-only combination box.
class ComboWidget : public QComboBox {
 public:
  ComboWidget(CoreInput *input, HWND hwnd, QWidget *parent);
  void ShowList(const std::vector<std::string> &items, LONG selection, const std::string &shown_text);
};

/// A spin button over an array of texts; typed text that names no item is
/// refused when the field is left, and the shown item comes back.
class SpinWidget : public QSpinBox {
 public:
  SpinWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent);
  void ShowItems(const std::vector<std::string> &items, LONG index);
  void stepBy(int steps) override;

 protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString &text) const override;
  QValidator::State validate(QString &input, int &pos) const override;
  StepEnabled stepEnabled() const override;

 private:
  CoreInput *input_;
  HWND hwnd_;
  QStringList items_;
};

/// A multi-line field; the user's cursor moves go back to the window system.
///
/// It keeps no undo history: the program writes the text, and a history of a
/// logbook that runs for months would hold every line it ever showed. The
/// window system's edits are applied one by one at a cost that follows the
/// edits, not the text, and only once the changes in hand are complete (when
/// the event loop runs next): a time stamp and the line that follows it go
/// in as one new line, so the document never lays out the stamp joined to
/// the line below, which for a long text is a walk over every line.
class MleWidget : public QPlainTextEdit {
 public:
  MleWidget(CoreInput *input, HWND hwnd, ULONG style, QWidget *parent);
  /// Takes in the field's latest change. False when this widget has not
  /// followed the text up to it (then ShowText).
  bool FollowChange(const MleChange &change);
  /// Takes in the whole text of the field as of edit serial.
  void ShowText(const std::string &core_text, ULONG serial);
  /// Takes in the window system's selection.
  void ShowCursor(ULONG anchor, ULONG cursor);
  /// Brings the document up to what was taken in; runs by itself from the
  /// event loop.
  void Flush();

 private:
  void ScheduleFlush();
  void ApplyEdit(const MleEdit &edit);
  void ApplyCursor();
  /// The display position of a byte offset of core_text_, counted from the
  /// nearer end.
  LONG DisplayPosition(ULONG byte_offset) const;

  CoreInput *input_;
  HWND hwnd_;
  std::string core_text_;    // the text the document shows
  LONG display_length_ = 0;  // its display positions
  bool followed_ = false;    // serial_ numbers the last edit taken in
  ULONG serial_ = 0;
  std::vector<MleEdit> pending_;   // taken in, not yet in the document
  ULONG anchor_ = 0, cursor_ = 0;  // the window system's selection
  bool cursor_pending_ = false;
  bool flush_scheduled_ = false;
};

/// A notebook: tabs on top, the top page below them and, along the bottom, a
/// common button area holding the notebook buttons of the page on top.
class NotebookWidget : public QWidget {
 public:
  NotebookWidget(CoreInput *input, HWND hwnd, QWidget *parent);

  struct Page {
    ULONG id;
    QString tab_text;
    QWidget *window;  // may be null
    QSize content;    // the room the page's controls need
  };
  struct Button {
    QWidget *widget;
    bool at_right;  // packed against the right end, else the left
  };
  /// Shows the pages, the top page and the buttons of the top page, in the
  /// order given.
  void ShowPages(const std::vector<Page> &pages, ULONG top_page, const std::vector<Button> &buttons);
  QTabWidget *tabs() const { return tabs_; }
  QWidget *button_area() const { return button_area_; }
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override { return minimumSizeHint(); }

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void Relayout();
  int ButtonAreaHeight() const;

  CoreInput *input_;
  HWND hwnd_;
  QTabWidget *tabs_;
  QWidget *button_area_;
  std::vector<ULONG> page_ids_;
  std::vector<Button> buttons_;
};

/// A group box: a frame with its title on the top line, around the controls
/// that stand inside its rectangle (the display makes them its children).
class GroupBoxWidget : public QWidget {
 public:
  explicit GroupBoxWidget(QWidget *parent);
  void SetTitle(const QString &title);
  const QString &title() const { return title_; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int FrameInset(const QStyleOptionFrame &option) const;

  QString title_;
  mutable QString inset_key_;
  mutable int inset_ = 0;
};

/// The help viewer of a help instance.
class HelpWidget : public QWidget {
 public:
  HelpWidget(CoreInput *input, HWND hwnd);
  void ShowPanel(const QString &window_title, const QString &title, const std::vector<std::string> &paragraphs);
  QTextBrowser *browser() const { return browser_; }

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  CoreInput *input_;
  HWND hwnd_;
  QTextBrowser *browser_;
};

}  // namespace kivro_qt
