// SPDX-License-Identifier: GPL-2.0-or-later
// The page templates and the frame's accelerator table, checked for the rules
// the program relies on: every control is of a kind the pages are built
// from, a page's own controls follow its id, only the User and Service
// pages' fields take input and only the password field hides its text, each page ends with
// its command buttons, every field has its label before it, group boxes hold
// the run of controls after them, the German pages have the English pages'
// controls, every control lies within its page, radio groups end where the
// group style says, and F3 closes the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "resources/dialog_styles.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "tests/resources/resource_lookup.h"

namespace {

using namespace kivro_resources;
using resource_test::FindDialog;
using resource_test::FindItem;
using resource_test::GermanModule;

constexpr USHORT kPages[] = {kUserPage, kHostPage, kStatusPage, kServicePage};

/// The modules whose templates are checked: the program file and the German
/// module (when it loads; the test that loads it reports its failure).
std::vector<const ResourceModule *> Modules() {
  std::vector<const ResourceModule *> modules = {ProgramResources()};
  if (const ResourceModule *german = GermanModule()) modules.push_back(german);
  return modules;
}

bool IsClass(const DialogItem &item, PCSZ window_class) { return std::strcmp(item.window_class, window_class) == 0; }

bool IsNotebookButton(const DialogItem &item) {
  return IsClass(item, WC_BUTTON) && (item.style & BS_NOTEBOOKBUTTON) != 0;
}

/// The height of a row of the pages: a field, a label, a button before its
/// field, and the closed part of a combination box.
constexpr SHORT kRowHeight = 8;

/// The part of an item that is shown when nothing is opened: its rectangle,
/// but of a combination box only the top row (the rectangle includes the
/// opened list).
struct Shown {
  SHORT x, y, cx, cy;
};
Shown ShownPart(const DialogItem &item) {
  if (IsClass(item, WC_COMBOBOX))
    return {item.x, static_cast<SHORT>(item.y + item.cy - kRowHeight), item.cx, kRowHeight};
  return {item.x, item.y, item.cx, item.cy};
}

bool Within(const Shown &inner, const Shown &outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
         inner.y + inner.cy <= outer.y + outer.cy;
}

/// The pages of both modules, each with the name of its module for a trace.
struct Page {
  std::string name;
  const DialogTemplate *dialog;
};
std::vector<Page> AllPages() {
  std::vector<Page> pages;
  const ResourceModule *german = GermanModule();
  for (const ResourceModule *m : {ProgramResources(), german}) {
    if (m == nullptr) continue;
    for (ULONG t = 0; t < m->dialog_count; ++t)
      pages.push_back({std::string(m == german ? "German" : "English") + " page " + std::to_string(m->dialogs[t].id),
                       &m->dialogs[t]});
  }
  return pages;
}

TEST(DialogTemplates, each_module_holds_the_four_pages_as_frames_of_their_own_id) {
  for (const ResourceModule *m : Modules()) {
    EXPECT_EQ(m->dialog_count, std::size(kPages));
    for (USHORT page : kPages) {
      SCOPED_TRACE("page " + std::to_string(page));
      const DialogTemplate *d = FindDialog(*m, page);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->codepage, kCodepage);
      ASSERT_GT(d->item_count, 0);
      EXPECT_STREQ(d->items[0].window_class, WC_FRAME);
      EXPECT_EQ(d->items[0].id, page);
      EXPECT_EQ(d->items[0].style, kPageStyle);
    }
  }
}

// The kinds of control the pages are built from, each a class with the
// style it is given: a page procedure treats a control by its kind (reads an
// editable field, writes a display, checks a radio button), and the display
// draws it by its kind. The styles are those of resources/dialog_styles.h.
TEST(DialogTemplates, every_control_is_of_a_kind_the_pages_are_built_from) {
  struct Kind {
    PCSZ window_class;
    ULONG style;
  };
  constexpr Kind kKinds[] = {
      {WC_STATIC, kGroupBoxStyle},
      {WC_STATIC, kLabelStyle},
      {WC_ENTRYFIELD, kEntryStyle},
      {WC_ENTRYFIELD, kPasswordStyle},
      {WC_ENTRYFIELD, kDisplayStyle},
      {WC_BUTTON, kFirstRadioStyle},
      {WC_BUTTON, kRadioStyle},
      {WC_BUTTON, kCheckBoxStyle},
      {WC_BUTTON, kFirstButtonStyle},
      {WC_BUTTON, kButtonStyle},
      {WC_BUTTON, kHelpButtonStyle},
      {WC_COMBOBOX, kDeviceListStyle},
      {WC_SPINBUTTON, kIntervalSpinStyle},
      {WC_MLE, kLogbookStyle},
  };
  for (const Page &p : AllPages()) {
    for (USHORT i = 1; i < p.dialog->item_count; ++i) {
      const DialogItem &item = p.dialog->items[i];
      const bool known = std::any_of(std::begin(kKinds), std::end(kKinds), [&item](const Kind &k) {
        return IsClass(item, k.window_class) && item.style == k.style;
      });
      EXPECT_TRUE(known) << p.name << " item " << i << ": " << item.window_class << " of style 0x" << std::hex
                         << item.style;
    }
  }
}

// The User and Service pages are where the user types: every entry field
// there takes input (and the Tab key). The other pages only show: their entry
// fields are displays, read-only and passed over by the Tab key.
TEST(DialogTemplates, only_the_user_and_service_pages_fields_take_input) {
  for (const Page &p : AllPages()) {
    for (USHORT i = 1; i < p.dialog->item_count; ++i) {
      const DialogItem &item = p.dialog->items[i];
      if (!IsClass(item, WC_ENTRYFIELD)) continue;
      const bool takes_input = (item.style & ES_READONLY) == 0 && (item.style & WS_TABSTOP) != 0;
      EXPECT_EQ(takes_input, p.dialog->id == kUserPage || p.dialog->id == kServicePage) << p.name << " id " << item.id;
    }
  }
}

// A page's own controls (all but its notebook buttons) are numbered from the
// page's id on, one after another, passing over its notebook buttons' ids, as
// resources/resource_ids.h gives them, and stand on that page alone: a page
// procedure reaches each by its id.
TEST(DialogTemplates, a_pages_own_controls_follow_its_id_and_stand_on_it_alone) {
  for (const Page &p : AllPages()) {
    std::vector<USHORT> own;
    std::vector<USHORT> buttons;
    for (USHORT i = 1; i < p.dialog->item_count; ++i) {
      const DialogItem &item = p.dialog->items[i];
      if (IsNotebookButton(item)) buttons.push_back(item.id);
      if (item.id != kNoItemId && !IsNotebookButton(item)) own.push_back(item.id);
    }
    std::sort(own.begin(), own.end());
    USHORT next = p.dialog->id;
    for (USHORT id : own) {
      do ++next;
      while (std::find(buttons.begin(), buttons.end(), next) != buttons.end());
      EXPECT_EQ(id, next) << p.name;
    }
    for (const Page &other : AllPages()) {
      if (other.dialog->id == p.dialog->id) continue;
      for (USHORT id : own)
        EXPECT_EQ(FindItem(*other.dialog, id), nullptr) << p.name << " id " << id << " also on " << other.name;
    }
  }
}

// The password is never shown: its field, and no other, hides its text.
TEST(DialogTemplates, the_password_field_and_no_other_hides_its_text) {
  for (const Page &p : AllPages()) {
    for (USHORT i = 1; i < p.dialog->item_count; ++i) {
      const DialogItem &item = p.dialog->items[i];
      if (!IsClass(item, WC_ENTRYFIELD)) continue;
      EXPECT_EQ((item.style & ES_UNREADABLE) != 0, item.id == kPasswordField) << p.name << " id " << item.id;
    }
    if (p.dialog->id == kUserPage) {
      EXPECT_NE(FindItem(*p.dialog, kPasswordField), nullptr) << p.name;
    }
  }
}

// The notebook shows a page's push buttons in its button area, in template
// order, and a button's id is the command it gives: each page ends with the
// commands it offers, the first button starts their group, and the last is
// the one Help button.
TEST(DialogTemplates, each_page_ends_with_the_buttons_of_its_commands_and_help_last) {
  struct Row {
    USHORT page;
    std::vector<USHORT> buttons;
  };
  const Row rows[] = {
      {kUserPage, {kCancelButton, kNextButton, kHelpButton}},
      {kHostPage, {kBackButton, kNextButton, kHelpButton}},
      {kStatusPage, {kBackButton, kUpdateButton, kHelpButton}},
      {kServicePage, {kBackButton, kHelpButton}},
  };
  for (const Page &p : AllPages()) {
    const auto row =
        std::find_if(std::begin(rows), std::end(rows), [&p](const Row &r) { return r.page == p.dialog->id; });
    ASSERT_NE(row, std::end(rows)) << p.name;
    const USHORT count = p.dialog->item_count;
    ASSERT_GT(count, row->buttons.size()) << p.name;
    const USHORT first = static_cast<USHORT>(count - row->buttons.size());
    for (USHORT i = 1; i < count; ++i) {
      const DialogItem &item = p.dialog->items[i];
      SCOPED_TRACE(p.name + " item " + std::to_string(i));
      EXPECT_EQ(IsNotebookButton(item), i >= first) << "the buttons come last";
      if (i < first) continue;
      EXPECT_EQ(item.id, row->buttons[i - first]);
      EXPECT_EQ((item.style & WS_GROUP) != 0, i == first);
      EXPECT_EQ((item.style & BS_HELP) != 0, i == count - 1);
    }
  }
}

// Every field is labelled for the eye and for a reader that goes by template
// order: a one-row field has its label (a text, or the button that chooses
// it) on its row, to its left and before it in template order; the logbook
// has its label right above it, also before it.
TEST(DialogTemplates, every_field_has_its_label_before_it) {
  const auto is_label = [](const DialogItem &item) {
    return (IsClass(item, WC_STATIC) && item.style == kLabelStyle) ||
           (IsClass(item, WC_BUTTON) && !IsNotebookButton(item));
  };
  for (const Page &p : AllPages()) {
    for (USHORT i = 1; i < p.dialog->item_count; ++i) {
      const DialogItem &field = p.dialog->items[i];
      const bool one_row =
          IsClass(field, WC_ENTRYFIELD) || IsClass(field, WC_COMBOBOX) || IsClass(field, WC_SPINBUTTON);
      if (!one_row && !IsClass(field, WC_MLE)) continue;
      const Shown f = ShownPart(field);
      bool labelled = false;
      for (USHORT k = 1; k < i && !labelled; ++k) {
        const DialogItem &label = p.dialog->items[k];
        if (!is_label(label)) continue;
        if (one_row) {
          labelled = label.y < f.y + f.cy && f.y < label.y + label.cy && label.x + label.cx <= f.x;
        } else {
          labelled = label.y == f.y + f.cy && label.x >= f.x && label.x < f.x + f.cx;
        }
      }
      EXPECT_TRUE(labelled) << p.name << " id " << field.id << " has no label before it";
    }
  }
}

// The Tab key and a reader go through a page in template order, so a group
// box's controls follow it, one run: every item after the box lies within
// it up to the first that does not, and no later item does.
TEST(DialogTemplates, a_group_box_is_followed_by_the_run_of_its_controls) {
  for (const Page &p : AllPages()) {
    for (USHORT g = 1; g < p.dialog->item_count; ++g) {
      const DialogItem &box = p.dialog->items[g];
      if (!IsClass(box, WC_STATIC) || box.style != kGroupBoxStyle) continue;
      const Shown area = ShownPart(box);
      USHORT i = g + 1;
      while (i < p.dialog->item_count && Within(ShownPart(p.dialog->items[i]), area)) ++i;
      EXPECT_GT(i, g + 1) << p.name << ": the group box " << g << " holds nothing";
      for (; i < p.dialog->item_count; ++i)
        EXPECT_FALSE(Within(ShownPart(p.dialog->items[i]), area))
            << p.name << " item " << i << " lies in group box " << g << " but does not follow it";
    }
  }
}

// An id on a page twice would leave the second control out of reach.
TEST(DialogTemplates, control_ids_are_unique_on_each_page) {
  for (const ResourceModule *m : Modules()) {
    for (ULONG t = 0; t < m->dialog_count; ++t) {
      const DialogTemplate &d = m->dialogs[t];
      for (USHORT i = 0; i < d.item_count; ++i) {
        if (d.items[i].id == kNoItemId) continue;
        EXPECT_EQ(FindItem(d, d.items[i].id), &d.items[i]) << "page " << d.id << " id " << d.items[i].id;
      }
    }
  }
}

// A translation may place its controls differently, but keeps every control
// with its class, id and style, in the same order (the order is the tab
// order and bounds the radio groups).
TEST(DialogTemplates, german_pages_have_the_english_controls_ids_and_styles) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  for (USHORT page : kPages) {
    SCOPED_TRACE("page " + std::to_string(page));
    const DialogTemplate *english = FindDialog(*ProgramResources(), page);
    const DialogTemplate *translated = FindDialog(*german, page);
    ASSERT_NE(english, nullptr);
    ASSERT_NE(translated, nullptr);
    ASSERT_EQ(translated->item_count, english->item_count);
    for (USHORT i = 0; i < english->item_count; ++i) {
      SCOPED_TRACE("item " + std::to_string(i));
      EXPECT_STREQ(translated->items[i].window_class, english->items[i].window_class);
      EXPECT_EQ(translated->items[i].id, english->items[i].id);
      EXPECT_EQ(translated->items[i].style, english->items[i].style);
      ASSERT_NE(translated->items[i].text, nullptr);
    }
  }
}

// The interface list starts with the first interface name, untranslated.
TEST(DialogTemplates, interface_list_starts_with_the_first_interface_name) {
  for (const ResourceModule *m : Modules()) {
    const DialogTemplate *host = FindDialog(*m, kHostPage);
    ASSERT_NE(host, nullptr);
    const DialogItem *list = FindItem(*host, kDeviceList);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->text, "lan0");
  }
}

TEST(DialogTemplates, every_control_lies_within_its_page) {
  for (const ResourceModule *m : Modules()) {
    for (ULONG t = 0; t < m->dialog_count; ++t) {
      const DialogTemplate &d = m->dialogs[t];
      const DialogItem &frame = d.items[0];
      for (USHORT i = 1; i < d.item_count; ++i) {
        const DialogItem &item = d.items[i];
        SCOPED_TRACE("page " + std::to_string(d.id) + " item " + std::to_string(i));
        EXPECT_GE(item.x, 0);
        EXPECT_GE(item.y, 0);
        EXPECT_GT(item.cx, 0);
        EXPECT_GT(item.cy, 0);
        EXPECT_LE(item.x + item.cx, frame.cx);
        EXPECT_LE(item.y + item.cy, frame.cy);
      }
    }
  }
}

// The ids of the radio buttons in the group that holds first_id: the group
// starts at the last item with WS_GROUP at or before it and runs to the next.
std::vector<USHORT> RadioGroupOf(const DialogTemplate &d, USHORT first_id) {
  int at = -1;
  for (int i = 1; i < d.item_count; ++i)
    if (d.items[i].id == first_id) at = i;
  if (at < 0) return {};
  int begin = at;
  while (begin > 1 && (d.items[begin].style & WS_GROUP) == 0) --begin;
  std::vector<USHORT> ids;
  for (int i = begin; i < d.item_count; ++i) {
    if (i > begin && (d.items[i].style & WS_GROUP) != 0) break;
    const DialogItem &item = d.items[i];
    if (std::strcmp(item.window_class, WC_BUTTON) == 0 && (item.style & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON)
      ids.push_back(item.id);
  }
  return ids;
}

TEST(DialogTemplates, radio_groups_are_bounded_by_the_group_style) {
  struct GroupCase {
    USHORT page;
    USHORT member;
    std::vector<USHORT> group;
  };
  const GroupCase cases[] = {
      {kUserPage, kHostButton, {kGroupButton, kHostButton}},
      {kUserPage, kGroupButton, {kGroupButton, kHostButton}},
      {kHostPage, kProxyButton, {kProxyButton, kNatButton, kLocalButton}},
      {kHostPage, kLocalButton, {kProxyButton, kNatButton, kLocalButton}},
  };
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  for (const ResourceModule *m : {ProgramResources(), german}) {
    for (const GroupCase &c : cases) {
      SCOPED_TRACE("page " + std::to_string(c.page) + " member " + std::to_string(c.member));
      const DialogTemplate *d = FindDialog(*m, c.page);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(RadioGroupOf(*d, c.member), c.group);
    }
  }
}

TEST(DialogTemplates, f3_without_shift_closes_in_both_modules) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  for (const ResourceModule *m : {ProgramResources(), german}) {
    ASSERT_EQ(m->accelerator_count, 1u);
    const AcceleratorTable &table = m->accelerators[0];
    EXPECT_EQ(table.id, kFrameId);
    EXPECT_EQ(table.codepage, kCodepage);
    ASSERT_EQ(table.entry_count, 1);
    EXPECT_EQ(table.entries[0].fs, AF_VIRTUALKEY);
    EXPECT_EQ(table.entries[0].key, VK_F3);
    EXPECT_EQ(table.entries[0].cmd, kCloseCommand);
  }
}

}  // namespace
