// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/platform/pm/test_resources.h"

#include <array>
#include <cstddef>

#include "platform/pm/pm_types.h"

namespace {

// Holds the fixed resources that the window-system tests load, as constant tables built at compile
// time. Item arrays describe the dialogs, kDialogs points at them with their counts, and
// kTestResources at the end gathers dialogs, strings, accelerators and pointers into one module.
// The tables hold pointers to one another, so each array stands before the table that names it.
// The text here cycles a to z, with the last byte left zero as terminator. Its two-byte character
// covers indexes kDefaultTextLimit - 1 and kDefaultTextLimit, so a cut after kDefaultTextLimit
// bytes would split it.
constexpr std::array<char, kDefaultTextLimit + 40> kLongTextStorage = [] {
  std::array<char, kDefaultTextLimit + 40> text{};
  for (std::size_t i = 0; i + 1 < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  text[kDefaultTextLimit - 1] = '\xC3';  // "ü"
  text[kDefaultTextLimit] = '\xBC';
  return text;
}();

// The frame comes first and its id matches the dialog's entry in kDialogs. WS_GROUP starts a group
// that runs to the next item carrying it: kAlpha and kBeta share one, while kGamma stands alone in
// its own.
constexpr DialogItem kAllItems[] = {
    {WC_FRAME, kAllControlsDialog, "All controls", WS_VISIBLE, 10, 6, 200, 120},
    {WC_STATIC, kNoItemId, "Box", SS_GROUPBOX | WS_GROUP | WS_VISIBLE, 5, 60, 190, 55},
    {WC_STATIC, kNoItemId, "~Name:", SS_TEXT | WS_GROUP | WS_VISIBLE, 10, 100, 40, 8},
    {WC_ENTRYFIELD, kName, "", ES_MARGIN | WS_TABSTOP | WS_VISIBLE, 55, 100, 100, 8},
    {WC_ENTRYFIELD, kSecret, "", ES_UNREADABLE | WS_TABSTOP | WS_VISIBLE, 55, 90, 100, 8},
    {WC_ENTRYFIELD, kShown, "", ES_READONLY | WS_VISIBLE, 55, 80, 100, 8},
    {WC_BUTTON, kAlpha, "~Alpha", BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE, 10, 70, 40, 8},
    {WC_BUTTON, kBeta, "~Beta", BS_AUTORADIOBUTTON | WS_VISIBLE, 50, 70, 40, 8},
    {WC_BUTTON, kGamma, "Gamma", BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE, 90, 70, 40, 8},
    {WC_BUTTON, kRepeat, "~Repeat", BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 10, 50, 50, 8},
    {WC_COMBOBOX, kList, "lan0", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE, 70, 30, 50, 30},
    {WC_SPINBUTTON, kSpin, "", SPBS_MASTER | WS_TABSTOP | WS_VISIBLE, 130, 50, 30, 8},
    {WC_MLE, kLog, "", MLS_READONLY | MLS_VSCROLL | WS_VISIBLE, 5, 20, 60, 25},
    {WC_BUTTON, kNext, "~Next", BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 10, 3, 40, 14},
    {WC_BUTTON, kHelp, "~Help", BS_PUSHBUTTON | BS_HELP | BS_NOPOINTERFOCUS | WS_VISIBLE, 55, 3, 40, 14},
    {WC_BUTTON, kQuiet, "~Quiet", BS_PUSHBUTTON | BS_NOPOINTERFOCUS | WS_VISIBLE, 100, 3, 40, 14},
};

// The notebook buttons carry no WS_VISIBLE, unlike the entry field above them.
constexpr DialogItem kPageAItems[] = {
    {WC_FRAME, kPageA, "Page A", WS_VISIBLE, 0, 0, 100, 60},
    {WC_ENTRYFIELD, 1, "", WS_TABSTOP | WS_VISIBLE, 5, 40, 60, 8},
    {WC_BUTTON, 269, "~Next >", BS_NOTEBOOKBUTTON | WS_GROUP, 10, 3, 40, 14},
    {WC_BUTTON, 268, "~Help", BS_NOTEBOOKBUTTON | BS_HELP | BS_NOPOINTERFOCUS, 55, 3, 40, 14},
};

constexpr DialogItem kPageBItems[] = {
    {WC_FRAME, kPageB, "Page B", WS_VISIBLE, 0, 0, 100, 60},
    {WC_BUTTON, 280, "<~Back", BS_NOTEBOOKBUTTON | WS_GROUP, 10, 3, 40, 14},
};

// The second item gives its class as the literal "#99" where the other tables use a WC_ constant;
// this is what makes the template the damaged one.
constexpr DialogItem kDamagedItems[] = {
    {WC_FRAME, kDamagedDialog, "Damaged", WS_VISIBLE, 0, 0, 100, 60},
    {"#99", 1, "", WS_VISIBLE, 5, 5, 10, 10},
};

constexpr DialogItem kLongTextsItems[] = {
    {WC_FRAME, kLongTextsDialog, "Long texts", WS_VISIBLE, 0, 0, 100, 60},
    {WC_ENTRYFIELD, kLongField, kLongTextStorage.data(), WS_VISIBLE, 5, 40, 60, 8},
    {WC_SPINBUTTON, kLongSpin, kLongTextStorage.data(), SPBS_MASTER | WS_VISIBLE, 5, 30, 60, 8},
    {WC_MLE, kLongLog, kLongTextStorage.data(), WS_VISIBLE, 5, 5, 60, 20},
};

constexpr DialogTemplate kDialogs[] = {
    {kAllControlsDialog, 437, kAllItems, sizeof kAllItems / sizeof kAllItems[0]},
    {kPageA, 437, kPageAItems, sizeof kPageAItems / sizeof kPageAItems[0]},
    {kPageB, 437, kPageBItems, sizeof kPageBItems / sizeof kPageBItems[0]},
    {kDamagedDialog, 437, kDamagedItems, sizeof kDamagedItems / sizeof kDamagedItems[0]},
    {kLongTextsDialog, 437, kLongTextsItems, sizeof kLongTextsItems / sizeof kLongTextsItems[0]},
};

// The literal is split before the e because a hex escape takes in every hex digit that follows:
// "\x9Fe" would be read as one escape. The text is 5 characters in 7 bytes.
constexpr StringResource kStrings[] = {
    {1, "Hello"},
    {2,
     "Gr\xC3\xBC\xC3\x9F"
     "e"},  // "Grüße": two 2-byte characters
    {256, "Test Client"},
};

constexpr AcceleratorEntry kAccelEntries[] = {{AF_VIRTUALKEY, VK_F3, kCloseCommand}};
constexpr AcceleratorTable kAccels[] = {{kFrameId, 437, kAccelEntries, 1}};

// Four bytes without a terminating zero, so the entries below pass the length along with the
// pointer.
constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G'};
constexpr PointerResource kPointers[] = {
    {256, "<svg/>", kPng, sizeof kPng},
    {300, "<svg><circle/></svg>", kPng, sizeof kPng},
};

}  // namespace

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace scope would be visible in this file alone.
const char *const kLongText = kLongTextStorage.data();

// The counts 3, 5, 1 and 2 are written by hand and must follow the arrays: a sixth dialog in
// kDialogs stays out of reach until the 5 is raised.
const ResourceModule kTestResources = {
    kResourceModuleVersion, kStrings, 3, kDialogs, 5, kAccels, 1, kPointers, 2,
};
