// SPDX-License-Identifier: GPL-2.0-or-later
// The Qt widgets that stand for the window system's windows; the multi-line
// field (mle_widget.h) and the notebook (notebook_widget.h) have files of
// their own.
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
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionFrame>
#include <QTextBrowser>
#include <QWidget>

#include "platform/pm-qt/core_input.h"
#include "platform/pm-qt/widget_properties.h"
#include "platform/pm/window_query.h"

namespace kivro_qt {

class QtDisplay;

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
