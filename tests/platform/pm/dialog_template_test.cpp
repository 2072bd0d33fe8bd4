// Templates to layouts, without a window.
#include <gtest/gtest.h>

#include "platform/pm/dialog_template.h"
#include "tests/platform/pm/test_resources.h"

namespace {

using pm::BuildDialogLayout;
using pm::DialogLayout;
using pm::FontMetrics;

TEST(DialogTemplate, DialogUnitsBecomePixelsFromTheFont) {
  struct Case {
    FontMetrics font;
    LONG units;
    LONG x_pixels;
    LONG y_pixels;
  } cases[] = {
      {{8, 16}, 4, 8, 8},     // a unit is 2 by 2 pixels
      {{8, 16}, 153, 306, 306},
      {{7, 15}, 250, 438, 469},  // 437.5 and 468.75 round to the nearest pixel
      {{6, 13}, 0, 0, 0},
      {{9, 18}, 3, 7, 7},     // 6.75 both ways
  };
  for (const Case &c : cases) {
    EXPECT_EQ(pm::DialogUnitsToPixelsX(c.units, c.font), c.x_pixels) << c.units;
    EXPECT_EQ(pm::DialogUnitsToPixelsY(c.units, c.font), c.y_pixels) << c.units;
  }
}

TEST(DialogTemplate, ControlsKeepTheirPlaceFromTheTop) {
  const ResourceModule &res = kTestResources;
  DialogLayout layout;
  std::string error;
  ASSERT_TRUE(BuildDialogLayout(res.dialogs[0], FontMetrics{8, 16}, &layout, &error)) << error;
  EXPECT_EQ(layout.cx, 400);
  EXPECT_EQ(layout.cy, 240);
  const pm::ControlLayout &name = layout.controls[2];  // item 3: 55, 100, 100, 8
  EXPECT_EQ(name.id, kName);
  EXPECT_EQ(name.x, 110);
  EXPECT_EQ(name.y, 200);
  EXPECT_EQ(name.cy, 16);
  EXPECT_EQ(name.top, 240 - 216);
}

TEST(DialogTemplate, StylesGiveKindsGroupsAndTabOrder) {
  DialogLayout layout;
  std::string error;
  ASSERT_TRUE(BuildDialogLayout(kTestResources.dialogs[0], FontMetrics{8, 16}, &layout, &error));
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
  EXPECT_EQ(layout.controls[0].group, 0);
}

TEST(DialogTemplate, DamagedTemplatesAreRefusedWithTheirPlace) {
  const DialogItem no_frame[] = {{WC_STATIC, 1, "x", 0, 0, 0, 10, 10}};
  const DialogItem no_class[] = {{WC_FRAME, 1, "x", 0, 0, 0, 10, 10},
                                 {nullptr, 2, "y", 0, 0, 0, 1, 1}};
  const DialogItem negative[] = {{WC_FRAME, 1, "x", 0, 0, 0, 10, 10},
                                 {WC_STATIC, 2, "y", 0, 0, 0, -1, 1}};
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
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
