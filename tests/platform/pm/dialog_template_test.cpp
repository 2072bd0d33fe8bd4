// SPDX-License-Identifier: GPL-2.0-or-later
// Templates to layouts, without a window.
#include "platform/pm/dialog_template.h"

#include <gtest/gtest.h>

#include "tests/platform/pm/test_resources.h"

namespace {

using pm::BuildDialogLayout;
using pm::DialogLayout;
using pm::FontMetrics;

// Turns dialog units and whole templates into pixel positions and sizes, with font metrics passed
// in as plain numbers, so that no window is needed. Across, a unit is a quarter of the average
// character width; up, an eighth of the character height. BuildDialogLayout applies this to each
// item, leaves the frame out of the controls, and derives kinds, groups and tab order, or refuses
// the template with an error text. Tests therefore check its result first and then find item n of
// a template at controls[n - 1].
TEST(DialogTemplate, dialog_units_become_pixels_edge_by_edge) {
  using pm::PixelSpan;
  // The same pos and size are converted along both axes, so one row covers two scales.
  struct Case {
    FontMetrics font;
    LONG pos, size;  // dialog units
    PixelSpan x, y;
  } cases[] = {
      {{8, 16}, 0, 4, {0, 8}, {0, 8}},  // a unit is 2 by 2 pixels
      {{8, 16}, 10, 153, {20, 306}, {20, 306}},
      {{7, 15}, 0, 250, {0, 438}, {0, 469}},  // 437.5 and 468.75 round to the nearest pixel
      {{6, 13}, 0, 0, {0, 0}, {0, 0}},
      // The size is the distance of the rounded edges, not the rounded size:
      // 5.25 to 10.5 is 5 to 11 across, 5.625 to 11.25 is 6 to 11 up.
      {{7, 15}, 3, 3, {5, 6}, {6, 5}},
      {{9, 18}, 3, 3, {7, 7}, {7, 7}},        // 6.75 to 13.5 both ways
      {{7, 15}, -3, 3, {-5, 5}, {-6, 6}},     // halves and more away from zero
      {{8, 17}, 30, 45, {60, 90}, {64, 95}},  // 63.75 to 159.375
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.font.average_char_width << "x" << c.font.char_height << ", " << c.pos << " + "
                                    << c.size);
    // At 8 by 17, pos 30 and size 45 end at unit 75. Up that is 63.75 to 159.375, rounded to 64
    // and 159, so the size is 95; rounding 95.625 on its own would give 96.
    const PixelSpan x = pm::DialogSpanToPixelsX(c.pos, c.size, c.font);
    const PixelSpan y = pm::DialogSpanToPixelsY(c.pos, c.size, c.font);
    EXPECT_EQ(x.pos, c.x.pos);
    EXPECT_EQ(x.size, c.x.size);
    EXPECT_EQ(y.pos, c.y.pos);
    EXPECT_EQ(y.size, c.y.size);
    // Converting a single position must round as the span's first edge does, or items placed by
    // one and by the other would drift apart.
    EXPECT_EQ(pm::DialogUnitsToPixelsX(c.pos, c.font), c.x.pos);
    EXPECT_EQ(pm::DialogUnitsToPixelsY(c.pos, c.font), c.y.pos);
  }
}

// A label standing on a field and a button beside another, touching in the
// template, touch in pixels too, where converting each size on its own
// would overlap them by a pixel.
TEST(DialogTemplate, touching_items_stay_touching) {
  // The field ends at 30 + 45 = 75, where the label starts; the first button ends at 2 + 2 = 4,
  // where the second starts.
  const DialogItem items[] = {
      {WC_FRAME, 1, "", 0, 0, 0, 250, 100},
      {WC_STATIC, 2, "Label", SS_TEXT, 10, 75, 40, 8},
      {WC_MLE, 3, "", 0, 5, 30, 240, 45},
      {WC_BUTTON, 4, "A", BS_PUSHBUTTON, 2, 5, 2, 10},
      {WC_BUTTON, 5, "B", BS_PUSHBUTTON, 4, 5, 2, 10},
  };
  const DialogTemplate dialog{9, 437, items, 5};
  // The first font converts without a remainder. The others do not: at 7 by 15 the first button
  // starts at 3.5, rounded to 4, and a width rounded alone would add 4 more, to 8, while the
  // second button starts at 7.
  for (const FontMetrics &font : {FontMetrics{8, 16}, FontMetrics{8, 17}, FontMetrics{7, 15}}) {
    SCOPED_TRACE(testing::Message() << font.average_char_width << "x" << font.char_height);
    DialogLayout layout;
    std::string error;
    ASSERT_TRUE(BuildDialogLayout(dialog, font, &layout, &error)) << error;
    const pm::ControlLayout &label = layout.controls[0];
    const pm::ControlLayout &field = layout.controls[1];
    const pm::ControlLayout &a = layout.controls[2];
    const pm::ControlLayout &b = layout.controls[3];
    EXPECT_EQ(field.rect.y + field.rect.cy, label.rect.y) << "the field's top edge is the label's bottom edge";
    EXPECT_EQ(a.rect.x + a.rect.cx, b.rect.x) << "the first button's right edge is the second's left edge";
  }
}

TEST(DialogTemplate, controls_keep_their_place_from_the_top) {
  const ResourceModule &res = kTestResources;
  DialogLayout layout;
  std::string error;
  ASSERT_TRUE(BuildDialogLayout(res.dialogs[0], FontMetrics{8, 16}, &layout, &error)) << error;
  // At this font a unit is 2 pixels both ways, which makes the expected numbers easy to follow
  // from the template.
  EXPECT_EQ(layout.rect.cx, 400);
  EXPECT_EQ(layout.rect.cy, 240);
  const pm::ControlLayout &name = layout.controls[2];  // item 3: 55, 100, 100, 8
  EXPECT_EQ(name.id, kName);
  EXPECT_EQ(name.rect.x, 110);
  EXPECT_EQ(name.rect.y, 200);
  EXPECT_EQ(name.rect.cy, 16);
  // y counts from the bottom edge, top from the upper one: the control ends at 200 + 16 = 216 of
  // 240 pixels, so 24 remain above it.
  EXPECT_EQ(name.top, 240 - 216);
}

TEST(DialogTemplate, styles_give_kinds_groups_and_tab_order) {
  DialogLayout layout;
  std::string error;
  ASSERT_TRUE(BuildDialogLayout(kTestResources.dialogs[0], FontMetrics{8, 16}, &layout, &error));
  // group goes up where a new group starts, and tab_index numbers the tab stops through all
  // groups, from 0. A -1 marks a control without a fixed place in that order. Radio buttons have
  // -1 too, since which one of a group Tab reaches depends on the check at run time.
  struct Row {
    USHORT id;
    WindowKind kind;
    int group;
    int tab_index;
  } rows[] = {
      {kName, WindowKind::kEntryField, 1, 0},   {kSecret, WindowKind::kEntryField, 1, 1},
      {kShown, WindowKind::kEntryField, 1, -1}, {kAlpha, WindowKind::kRadioButton, 2, -1},
      {kBeta, WindowKind::kRadioButton, 2, -1}, {kGamma, WindowKind::kRadioButton, 3, -1},
      {kRepeat, WindowKind::kCheckBox, 4, 2},   {kList, WindowKind::kComboBox, 4, 3},
      {kSpin, WindowKind::kSpinButton, 4, 4},   {kLog, WindowKind::kMle, 4, -1},
      {kNext, WindowKind::kPushButton, 5, 5},   {kHelp, WindowKind::kPushButton, 5, -1},
  };
  for (const Row &row : rows) {
    // Found by id, so rows need not follow the template's order, and the assertion below names an
    // id that is absent.
    const pm::ControlLayout *found = nullptr;
    for (const auto &c : layout.controls) {
      if (c.id == row.id) found = &c;
    }
    ASSERT_NE(found, nullptr) << row.id;
    EXPECT_EQ(found->kind, row.kind) << row.id;
    EXPECT_EQ(found->group, row.group) << row.id;
    EXPECT_EQ(found->tab_index, row.tab_index) << row.id;
  }
  EXPECT_EQ(layout.controls[0].kind, WindowKind::kGroupBox);
  // The group box comes before the first group starts, so it keeps the number 0.
  EXPECT_EQ(layout.controls[0].group, 0);
}

TEST(DialogTemplate, damaged_templates_are_refused_with_their_place) {
  // Each array has one defect. Item 0 must be the frame, so the later defects stand in item 1,
  // behind a valid frame, and the message has to name that index.
  const DialogItem no_frame[] = {{WC_STATIC, 1, "x", 0, 0, 0, 10, 10}};
  const DialogItem no_class[] = {{WC_FRAME, 1, "x", 0, 0, 0, 10, 10}, {nullptr, 2, "y", 0, 0, 0, 1, 1}};
  const DialogItem negative[] = {{WC_FRAME, 1, "x", 0, 0, 0, 10, 10}, {WC_STATIC, 2, "y", 0, 0, 0, -1, 1}};
  struct Case {
    DialogTemplate dialog;
    const char *expected;
  } cases[] = {
      {{7, 437, nullptr, 0}, "dialog template 7 has no items"},
      {{7, 437, no_frame, 1}, "dialog template 7, item 0 is not the dialog frame"},
      {{7, 437, no_class, 2}, "dialog template 7, item 1 has no window class"},
      {{7, 437, negative, 2}, "dialog template 7, item 1 has a negative size"},
      {kTestResources.dialogs[3], "dialog template 103, item 1 has an unknown window class"},
  };
  for (const Case &c : cases) {
    DialogLayout layout;
    std::string error;
    EXPECT_FALSE(BuildDialogLayout(c.dialog, FontMetrics{8, 16}, &layout, &error));
    // A part of the text is enough: the error may say more than the template, the item and the
    // reason.
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
