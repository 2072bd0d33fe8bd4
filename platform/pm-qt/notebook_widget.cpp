// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/notebook_widget.h"

#include <algorithm>

#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include "platform/pm-qt/layout.h"
#include "platform/pm-qt/widget_properties.h"

namespace kivro_qt {

// Shows a notebook as tabs above a strip of buttons and reports the user's tab choice to the core.
// ShowPages brings the widgets into line with the lists it is given, reusing tab containers by
// position, and then calls Relayout, which also runs on each resize and places the buttons by
// hand. page_ids_ runs parallel to the tabs and turns a tab index into a page id; buttons_ is what
// the measuring and placing methods read.
NotebookWidget::NotebookWidget(CoreInput *input, HWND hwnd, QWidget *parent)
    : QWidget(parent), input_(input), hwnd_(hwnd), tabs_(new QTabWidget(this)), button_area_(new QWidget(this)) {
  TagHwnd(this, hwnd);
  tabs_->setTabPosition(QTabWidget::North);
  tabs_->setDocumentMode(false);
  tabs_->tabBar()->setFocusPolicy(Qt::StrongFocus);
  TagHwnd(tabs_->tabBar(), hwnd);
  tabs_->setFocusPolicy(Qt::NoFocus);
  button_area_->setObjectName("kivro-button-area");
  // The tabs come first for a reader too, as they stand above the pages:
  // Qt gives a widget's children in the order of its stack. The pages'
  // stack draws nothing of its own over the tabs.
  if (auto *stack = tabs_->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
    tabs_->tabBar()->stackUnder(stack);
  }
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // Qt passes -1 when no tab is left, so the index is checked before page_ids_ is read.
    if (index >= 0 && static_cast<std::size_t>(index) < page_ids_.size()) {
      input_->PickTab(hwnd_, page_ids_[static_cast<std::size_t>(index)]);
    }
  });
}

void NotebookWidget::ShowPages(const std::vector<Page> &pages, ULONG top_page, const std::vector<Button> &buttons) {
  // Adding a tab or setting the current one would otherwise emit currentChanged and send the
  // core's own choice back to it as a user's pick.
  const QSignalBlocker block(tabs_);
  // Tabs: one container per page, in notebook order.
  while (tabs_->count() > static_cast<int>(pages.size())) {
    QWidget *container = tabs_->widget(tabs_->count() - 1);
    // removeTab takes the container out of the tabs without deleting it.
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
  // Stays -1 when top_page is not among the pages; the current tab is then left as it is.
  int top_index = -1;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Page &page = pages[i];
    page_ids_.push_back(page.id);
    if (page.id == top_page) top_index = static_cast<int>(i);
    const QString tab = QString::fromStdString(MnemonicToQt(page.tab_text.toStdString()));
    // With two tabs and three pages, only index 2 gets a new container; tabs 0 and 1 are reused
    // and change their text if it differs.
    if (static_cast<int>(i) >= tabs_->count()) {
      auto *container = new QWidget;
      auto *layout = new QVBoxLayout(container);
      layout->setContentsMargins(0, 0, 0, 0);
      tabs_->addTab(container, tab);
    } else if (tabs_->tabText(static_cast<int>(i)) != tab) {
      tabs_->setTabText(static_cast<int>(i), tab);
    }
    QWidget *container = tabs_->widget(static_cast<int>(i));
    // The container's minimum size enters the tab widget's minimumSizeHint, and through it this
    // widget's own.
    container->setMinimumSize(page.content);
    if (page.window != nullptr && page.window->parentWidget() != container) {
      page.window->setParent(container);
      container->layout()->addWidget(page.window);
    }
    // setParent hides a widget, so a page just moved into its container has to be shown again.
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
    // A button that changes parent is hidden by Qt until Relayout shows it.
    if (button.widget->parentWidget() != button_area_) button.widget->setParent(button_area_);
  }
  Relayout();
  updateGeometry();
}

int NotebookWidget::ButtonAreaHeight() const {
  if (buttons_.empty()) return 0;
  int height = 0;
  // The tallest button sets the height: hints of 24 and 30 with a margin of 9 give 48, and
  // Relayout takes the two margins off again to get 30.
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
  // Each right-hand button adds its width and one spacing, so one spacing too many is taken off
  // below. At width 400, margin 9 and spacing 6, two buttons of 80 sum to 172; they start at 400 -
  // 9 - 166 = 225 and end at 391.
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
  // left now stands past the last left-hand button. If three of 80 bring it to 267 in that
  // example, the right-hand ones start there instead of at 225 and run past the edge rather than
  // overlap.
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

}  // namespace kivro_qt
