// The page templates item by item, their radio groups, and the frame's
// accelerator table, for the program file and the German module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/program_resources.h"
#include "tests/resources/resource_lookup.h"

namespace {

using resource_test::FindDialog;
using resource_test::GermanModule;

struct ExpectedItem {
  PCSZ window_class;
  USHORT id;
  PCSZ text;
  ULONG style;
  SHORT x, y, cx, cy;
};

constexpr ULONG kPage = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS;
constexpr ULONG kBox = SS_GROUPBOX | WS_GROUP | WS_VISIBLE;
constexpr ULONG kText = SS_TEXT | DT_LEFT | DT_TOP | WS_GROUP | WS_VISIBLE;
constexpr ULONG kEdit = ES_LEFT | ES_AUTOSCROLL | ES_MARGIN | WS_TABSTOP | WS_VISIBLE;
constexpr ULONG kShow = ES_LEFT | ES_AUTOSCROLL | ES_READONLY | WS_VISIBLE;
constexpr USHORT kNone = kNoItemId;

const std::vector<ExpectedItem> kUserPage = {
    {WC_FRAME, 260, "User Information", kPage, 12, 6, 250, 153},
    {WC_STATIC, kNone, "ID", kBox, 5, 103, 240, 39},
    {WC_STATIC, kNone, "Login:", kText, 10, 122, 55, 8},
    {WC_STATIC, kNone, "Password:", kText, 10, 109, 55, 8},
    {WC_ENTRYFIELD, 261, "", kEdit, 75, 122, 165, 8},
    {WC_ENTRYFIELD, 262, "", kEdit | ES_UNREADABLE, 75, 109, 165, 8},
    {WC_STATIC, kNone, "Account", kBox, 5, 35, 240, 58},
    {WC_BUTTON, 266, "Group:", BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE, 10, 41, 55, 8},
    {WC_BUTTON, 263, "Host:", BS_AUTORADIOBUTTON | WS_VISIBLE, 10, 72, 55, 8},
    {WC_STATIC, kNone, "Domain:", kText, 19, 59, 46, 8},
    {WC_ENTRYFIELD, 264, "", kEdit, 75, 72, 165, 8},
    {WC_ENTRYFIELD, 265, "", kEdit, 75, 59, 165, 8},
    {WC_ENTRYFIELD, 267, "", kEdit, 75, 41, 165, 8},
    {WC_BUTTON, 2, "~Cancel", BS_NOTEBOOKBUTTON | WS_GROUP, 10, 3, 40, 14},
    {WC_BUTTON, 269, "~Next >", BS_NOTEBOOKBUTTON, 55, 3, 40, 14},
    {WC_BUTTON, 268, "~Help", BS_NOTEBOOKBUTTON | BS_HELP | BS_NOPOINTERFOCUS, 80, 3, 40, 14},
};

const std::vector<ExpectedItem> kHostPage = {
    {WC_FRAME, 270, "Host Information", kPage, 12, 6, 250, 153},
    {WC_STATIC, kNone, "My IP-Address", kBox, 5, 90, 240, 58},
    {WC_BUTTON, 271, "Proxy:", BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE, 10, 122, 55, 8},
    {WC_BUTTON, 272, "NAT:", BS_AUTORADIOBUTTON | WS_VISIBLE, 10, 109, 55, 8},
    {WC_BUTTON, 273, "Local:", BS_AUTORADIOBUTTON | WS_VISIBLE, 10, 96, 55, 8},
    {WC_ENTRYFIELD, 274, "", kShow, 160, 122, 80, 8},
    {WC_ENTRYFIELD, 275, "", kShow, 160, 109, 80, 8},
    {WC_ENTRYFIELD, 276, "", kShow, 160, 96, 80, 8},
    {WC_COMBOBOX, 277, "lan0", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE, 85, 65, 55, 40},
    {WC_STATIC, kNone, "Background", kBox, 5, 35, 240, 32},
    {WC_BUTTON, 278, "Repeat all", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 10, 41, 55, 8},
    {WC_SPINBUTTON, 279, "", SPBS_MASTER | SPBS_ALLCHARACTERS | SPBS_JUSTDEFAULT | WS_TABSTOP | WS_VISIBLE, 105, 41, 35,
     8},
    {WC_STATIC, kNone, "minutes", kText, 160, 41, 55, 8},
    {WC_BUTTON, 280, "<~Back", BS_NOTEBOOKBUTTON | WS_GROUP, 10, 3, 40, 14},
    {WC_BUTTON, 269, "~Next >", BS_NOTEBOOKBUTTON, 55, 3, 40, 14},
    {WC_BUTTON, 268, "~Help", BS_NOTEBOOKBUTTON | BS_HELP | BS_NOPOINTERFOCUS, 200, 3, 40, 14},
};

const std::vector<ExpectedItem> kStatusPage = {
    {WC_FRAME, 290, "State Information", kPage, 12, 6, 250, 153},
    {WC_STATIC, kNone, "Dynamic DNS Status", kBox, 5, 90, 240, 58},
    {WC_STATIC, 291, "Host:", kText, 10, 122, 55, 8},
    {WC_STATIC, kNone, "at Address:", kText, 10, 109, 55, 8},
    {WC_STATIC, kNone, "has State:", kText, 10, 96, 55, 8},
    {WC_ENTRYFIELD, 292, "", kShow, 100, 122, 140, 8},
    {WC_ENTRYFIELD, 293, "", kShow, 100, 109, 140, 8},
    {WC_ENTRYFIELD, 294, "", kShow, 100, 96, 140, 8},
    {WC_STATIC, kNone, "Logbook", kText, 10, 75, 40, 8},
    {WC_MLE, 295, "", MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_READONLY | WS_TABSTOP | WS_VISIBLE, 5, 30, 240, 45},
    {WC_BUTTON, 280, "<~Back", BS_NOTEBOOKBUTTON | WS_GROUP, 10, 3, 40, 14},
    {WC_BUTTON, 296, "~Update", BS_NOTEBOOKBUTTON, 155, 3, 40, 14},
    {WC_BUTTON, 268, "~Help", BS_NOTEBOOKBUTTON | BS_HELP | BS_NOPOINTERFOCUS, 80, 3, 40, 14},
};

struct PageCase {
  const char *label;
  USHORT id;
  const std::vector<ExpectedItem> *items;
};

const PageCase kPages[] = {
    {"user", 260, &kUserPage},
    {"host", 270, &kHostPage},
    {"status", 290, &kStatusPage},
};

// Compares the control of every item (class, id, style, place); the text only
// when compare_text is set, since a language module changes just the texts.
void ExpectSameItems(const DialogTemplate &d, const std::vector<ExpectedItem> &expected, bool compare_text) {
  ASSERT_EQ(d.item_count, expected.size());
  for (USHORT i = 0; i < d.item_count; ++i) {
    const DialogItem &item = d.items[i];
    const ExpectedItem &want = expected[i];
    SCOPED_TRACE("item " + std::to_string(i) + " (id " + std::to_string(want.id) + ")");
    EXPECT_STREQ(item.window_class, want.window_class);
    EXPECT_EQ(item.id, want.id);
    EXPECT_EQ(item.style, want.style) << std::hex << "0x" << item.style << " != 0x" << want.style;
    EXPECT_EQ(item.x, want.x);
    EXPECT_EQ(item.y, want.y);
    EXPECT_EQ(item.cx, want.cx);
    EXPECT_EQ(item.cy, want.cy);
    ASSERT_NE(item.text, nullptr);
    if (compare_text) {
      EXPECT_STREQ(item.text, want.text);
    }
  }
}

TEST(DialogTemplates, program_pages_match_their_tables_item_by_item) {
  const ResourceModule &m = *ProgramResources();
  EXPECT_EQ(m.version, kResourceModuleVersion);
  EXPECT_EQ(m.dialog_count, 3u);
  for (const PageCase &page : kPages) {
    SCOPED_TRACE(page.label);
    const DialogTemplate *d = FindDialog(m, page.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->codepage, 437);
    ExpectSameItems(*d, *page.items, true);
  }
}

TEST(DialogTemplates, german_pages_keep_every_control_and_change_only_texts) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(german->dialog_count, 3u);
  for (const PageCase &page : kPages) {
    SCOPED_TRACE(page.label);
    const DialogTemplate *d = FindDialog(*german, page.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->codepage, 437);
    ExpectSameItems(*d, *page.items, false);
    // The interface list starts with the first interface name, untranslated.
    if (page.id == 270) {
      EXPECT_STREQ(resource_test::FindItem(*d, 277)->text, "lan0");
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
      {260, 263, {266, 263}},
      {260, 266, {266, 263}},
      {270, 271, {271, 272, 273}},
      {270, 273, {271, 272, 273}},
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
    EXPECT_EQ(table.id, 256);
    EXPECT_EQ(table.codepage, 437);
    ASSERT_EQ(table.entry_count, 1);
    EXPECT_EQ(table.entries[0].fs, AF_VIRTUALKEY);
    EXPECT_EQ(table.entries[0].key, VK_F3);
    EXPECT_EQ(table.entries[0].cmd, 258);
  }
}

}  // namespace
