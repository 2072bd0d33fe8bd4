// SPDX-License-Identifier: GPL-2.0-or-later
// The message box's buttons, answers and icon for each style, without Qt.
#include "platform/pm-qt/message_box_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace kivro_qt {
namespace {

using enum BoxButton;

// Compared by value, so two whole vectors can go into one EXPECT_EQ.
struct Shown {
  BoxButton button;
  ULONG answer;
  bool operator==(const Shown &) const = default;
};

// GoogleTest prints a failed comparison through this; the scoped enum has no stream output of its
// own, so the button shows as its number.
std::ostream &operator<<(std::ostream &os, const Shown &s) {
  return os << "{button " << static_cast<int>(s.button) << ", answer " << s.answer << "}";
}

// Keeps the order of shown(), so a comparison also catches swapped, missing or extra buttons.
std::vector<Shown> ShownOf(const BoxButtons &buttons) {
  std::vector<Shown> shown;
  for (const BoxChoice &c : buttons.shown()) shown.push_back({c.button, c.answer});
  return shown;
}

// The answer a press of each button gives, whatever box it is in.
ULONG AnswerOf(BoxButton button) {
  switch (button) {
    case kOk: return MBID_OK;
    case kEnter: return MBID_ENTER;
    case kCancel: return MBID_CANCEL;
    case kRetry: return MBID_RETRY;
    case kAbort: return MBID_ABORT;
    case kIgnore: return MBID_IGNORE;
    case kYes: return MBID_YES;
    case kNo: return MBID_NO;
  }
  return MBID_ERROR;
}

std::vector<BoxButton> ButtonsOf(const BoxButtons &buttons) {
  std::vector<BoxButton> order;
  for (const BoxChoice &c : buttons.shown()) order.push_back(c.button);
  return order;
}

// Each style's name spells its buttons, in the order they stand.
TEST(MessageBoxStyle, each_button_style_shows_the_buttons_its_name_spells) {
  struct Case {
    ULONG style;
    std::vector<BoxButton> buttons;
  } cases[] = {
      {MB_OK, {kOk}},
      {MB_OKCANCEL, {kOk, kCancel}},
      {MB_RETRYCANCEL, {kRetry, kCancel}},
      {MB_ABORTRETRYIGNORE, {kAbort, kRetry, kIgnore}},
      {MB_YESNO, {kYes, kNo}},
      {MB_YESNOCANCEL, {kYes, kNo, kCancel}},
      {MB_CANCEL, {kCancel}},
      {MB_ENTER, {kEnter}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(ButtonsOf(ButtonsForStyle(c.style)), c.buttons);
  }
}

// What the display relies on for every button style: a button gives its own
// answer in any box, no answer stands twice (the press would be ambiguous),
// and a box closed without a press answers as its Cancel button would, or as
// its first (default) button when it has none.
TEST(MessageBoxStyle, every_button_gives_its_own_answer_and_a_closed_box_answers_cancel_or_its_default) {
  for (ULONG style = MB_OK; style <= MB_ENTER; ++style) {
    SCOPED_TRACE(style);
    const BoxButtons &buttons = ButtonsForStyle(style);
    ASSERT_GE(buttons.count, 1u);
    ASSERT_LE(buttons.count, buttons.choices.size());
    std::vector<ULONG> answers;
    bool has_cancel = false;
    for (const BoxChoice &c : buttons.shown()) {
      EXPECT_EQ(c.answer, AnswerOf(c.button));
      EXPECT_EQ(std::count(answers.begin(), answers.end(), c.answer), 0) << "answer " << c.answer << " twice";
      answers.push_back(c.answer);
      has_cancel = has_cancel || c.button == kCancel;
    }
    EXPECT_EQ(buttons.closed_answer, has_cancel ? MBID_CANCEL : buttons.shown()[0].answer);
  }
}

TEST(MessageBoxStyle, icon_and_modality_bits_leave_the_buttons_alone) {
  // The literal is written as ULONG{} because the elements of a braced list must all deduce to one
  // type.
  for (ULONG extra : {MB_ICONHAND, MB_MOVEABLE, MB_MOVEABLE | MB_ICONHAND, ULONG{0x0030}}) {
    SCOPED_TRACE(extra);
    for (ULONG style = MB_OK; style <= MB_ENTER; ++style) {
      EXPECT_EQ(ShownOf(ButtonsForStyle(style | extra)), ShownOf(ButtonsForStyle(style)));
    }
  }
}

TEST(MessageBoxStyle, a_button_style_of_no_row_shows_ok) {
  // Covers the values left in the low four bits after MB_ENTER, up to 0x000F.
  for (ULONG style = MB_ENTER + 1; style <= 0x000F; ++style) {
    SCOPED_TRACE(style);
    const BoxButtons &buttons = ButtonsForStyle(style);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(ShownOf(buttons), (std::vector<Shown>{{kOk, MBID_OK}}));
    EXPECT_EQ(buttons.closed_answer, MBID_OK);
  }
}

// The icon bits count as one value, not as separate flags: 0x0030 is 0x0010 and 0x0020 together,
// yet it gives the asterisk, neither the question mark nor the exclamation mark.
TEST(MessageBoxStyle, the_icon_bits_choose_the_icon) {
  struct Case {
    ULONG style;
    BoxIcon icon;
  } cases[] = {
      {MB_OK, BoxIcon::kNone},
      {MB_ICONHAND, BoxIcon::kHand},
      {MB_MOVEABLE | MB_ICONHAND | MB_CANCEL, BoxIcon::kHand},
      {0x0010, BoxIcon::kQuestion},
      {0x0020 | MB_YESNO, BoxIcon::kExclamation},
      {0x0030, BoxIcon::kAsterisk},
      {0x0050, BoxIcon::kNone},  // no icon has these bits
      {0x00F0, BoxIcon::kNone},
  };
  for (const Case &c : cases) {
    // Names the failing row by its style in decimal, so 0x0030 appears as 48.
    SCOPED_TRACE(c.style);
    EXPECT_EQ(IconForStyle(c.style), c.icon);
  }
}

}  // namespace
}  // namespace kivro_qt
