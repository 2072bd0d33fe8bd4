// The message box's buttons, answers and icon for each style, without Qt.
#include "platform/pm-qt/message_box_style.h"

#include <gtest/gtest.h>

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

TEST(MessageBoxStyle, each_button_style_shows_its_buttons_with_their_answers) {
  struct Case {
    ULONG style;
    std::vector<Shown> shown;
    ULONG closed;
  } cases[] = {
      {MB_OK, {{kOk, MBID_OK}}, MBID_OK},
      {MB_OKCANCEL, {{kOk, MBID_OK}, {kCancel, MBID_CANCEL}}, MBID_CANCEL},
      {MB_RETRYCANCEL, {{kRetry, MBID_RETRY}, {kCancel, MBID_CANCEL}}, MBID_CANCEL},
      {MB_ABORTRETRYIGNORE, {{kAbort, MBID_ABORT}, {kRetry, MBID_RETRY}, {kIgnore, MBID_IGNORE}}, MBID_ABORT},
      {MB_YESNO, {{kYes, MBID_YES}, {kNo, MBID_NO}}, MBID_YES},
      {MB_YESNOCANCEL, {{kYes, MBID_YES}, {kNo, MBID_NO}, {kCancel, MBID_CANCEL}}, MBID_CANCEL},
      {MB_CANCEL, {{kCancel, MBID_CANCEL}}, MBID_CANCEL},
      {MB_ENTER, {{kEnter, MBID_ENTER}}, MBID_ENTER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    const BoxButtons &buttons = ButtonsForStyle(c.style);
    EXPECT_EQ(ShownOf(buttons), c.shown);
    // In the table this is Cancel's answer where Cancel is shown, otherwise the first button's:
    // MB_YESNO gives MBID_YES, not MBID_NO.
    EXPECT_EQ(buttons.closed_answer, c.closed);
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
