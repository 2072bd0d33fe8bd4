// SPDX-License-Identifier: GPL-2.0-or-later
// The notebook's widget: tabs, the top page and the common button area.
//
// Thread rules: UI thread only.
// REQUIRES: a QApplication exists.
#pragma once

#include <vector>

#include <QSize>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include "platform/pm-qt/core_input.h"
#include "platform/pm/window_query.h"

namespace kivro_qt {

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

}  // namespace kivro_qt
