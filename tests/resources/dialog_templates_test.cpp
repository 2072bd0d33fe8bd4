// The page templates and the frame's accelerator table, checked for what the
// program relies on: every control a page procedure uses is on its page with
// the class and style it is treated as, the German pages have the English
// pages' controls, every control lies within its page, radio groups end where
// the group style says, and F3 closes the window.
#include <gtest/gtest.h>

#include <cstring>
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

constexpr USHORT kPages[] = {kUserPage, kHostPage, kStatusPage};

/// The modules whose templates are checked: the program file and the German
/// module (when it loads; the test that loads it reports its failure).
std::vector<const ResourceModule *> Modules() {
  std::vector<const ResourceModule *> modules = {ProgramResources()};
  if (const ResourceModule *german = GermanModule()) modules.push_back(german);
  return modules;
}

struct Control {
  USHORT page;
  USHORT id;
  PCSZ window_class;
  ULONG style;
};

// Every control that a page procedure, the window system or the tests reach
// by its id.
constexpr Control kControls[] = {
    {kUserPage, kLoginField, WC_ENTRYFIELD, kEntryStyle},
    {kUserPage, kPasswordField, WC_ENTRYFIELD, kPasswordStyle},
    {kUserPage, kGroupButton, WC_BUTTON, kFirstRadioStyle},
    {kUserPage, kHostButton, WC_BUTTON, kRadioStyle},
    {kUserPage, kHostnameField, WC_ENTRYFIELD, kEntryStyle},
    {kUserPage, kDomainField, WC_ENTRYFIELD, kEntryStyle},
    {kUserPage, kGroupField, WC_ENTRYFIELD, kEntryStyle},
    {kUserPage, kCancelButton, WC_BUTTON, kFirstButtonStyle},
    {kUserPage, kNextButton, WC_BUTTON, kButtonStyle},
    {kUserPage, kHelpButton, WC_BUTTON, kHelpButtonStyle},
    {kHostPage, kProxyButton, WC_BUTTON, kFirstRadioStyle},
    {kHostPage, kNatButton, WC_BUTTON, kRadioStyle},
    {kHostPage, kLocalButton, WC_BUTTON, kRadioStyle},
    {kHostPage, kProxyField, WC_ENTRYFIELD, kDisplayStyle},
    {kHostPage, kNatField, WC_ENTRYFIELD, kDisplayStyle},
    {kHostPage, kLocalField, WC_ENTRYFIELD, kDisplayStyle},
    {kHostPage, kDeviceList, WC_COMBOBOX, kDeviceListStyle},
    {kHostPage, kRepeatBox, WC_BUTTON, kCheckBoxStyle},
    {kHostPage, kIntervalSpin, WC_SPINBUTTON, kIntervalSpinStyle},
    {kHostPage, kBackButton, WC_BUTTON, kFirstButtonStyle},
    {kHostPage, kNextButton, WC_BUTTON, kButtonStyle},
    {kHostPage, kHelpButton, WC_BUTTON, kHelpButtonStyle},
    {kStatusPage, kNameLabel, WC_STATIC, kLabelStyle},
    {kStatusPage, kNameField, WC_ENTRYFIELD, kDisplayStyle},
    {kStatusPage, kAddressField, WC_ENTRYFIELD, kDisplayStyle},
    {kStatusPage, kStateField, WC_ENTRYFIELD, kDisplayStyle},
    {kStatusPage, kLogbook, WC_MLE, kLogbookStyle},
    {kStatusPage, kBackButton, WC_BUTTON, kFirstButtonStyle},
    {kStatusPage, kUpdateButton, WC_BUTTON, kButtonStyle},
    {kStatusPage, kHelpButton, WC_BUTTON, kHelpButtonStyle},
};

TEST(DialogTemplates, each_module_holds_the_three_pages_as_frames_of_their_own_id) {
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

TEST(DialogTemplates, every_control_the_pages_use_is_there_with_its_class_and_style) {
  for (const ResourceModule *m : Modules()) {
    for (const Control &c : kControls) {
      SCOPED_TRACE("page " + std::to_string(c.page) + " id " + std::to_string(c.id));
      const DialogTemplate *d = FindDialog(*m, c.page);
      ASSERT_NE(d, nullptr);
      const DialogItem *item = FindItem(*d, c.id);
      ASSERT_NE(item, nullptr);
      EXPECT_STREQ(item->window_class, c.window_class);
      EXPECT_EQ(item->style, c.style) << std::hex << "0x" << item->style << " != 0x" << c.style;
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
