// The English resources of the program file.
#include "resources/program_resources.h"

#include <cstddef>

#include "resources/dialog_styles.h"
#include "resources/embedded_icons.h"
#include "resources/pointer_images.h"

namespace {

using namespace kivro_resources;

// Sorted by id; a language module carries the same ids.
constexpr StringResource kStrings[] = {
    {256, "Ovinta Client"},
    {260, "User Info"},
    {263, "Host:"},
    {266, "Group:"},
    {268, "Help for Ovinta Client"},
    {270, "Host Info"},
    {290, "Status Info"},
    {298, "Wait"},
    {299, "Not Set"},
    {300, "Active"},
    // The line behind a passing fault that is tried again.
    {302, "Next try at %s."},
    // The window system's own texts: the tray menu, and the language of Qt's.
    {310, "Open"},
    {311, "Close"},
    {312, "en"},
    // Logbook messages: result r has id 400 + r, 375 serves every result
    // without a message of its own.
    {375, "Unknown error %d trying to set %s at %s."},
    {385, "The password for %s could not be read from the password store; nothing was sent."},
    {386, "Unknown error trying to set %s at %s, the answer could not be saved in kivro.err (%s)."},
    {387, "Can't get our visible IP address from %s."},
    {388, "Can't get status for %s. (%s)"},
    {389, "Can't get IP address for %s. (%s)"},
    {390, "Interface %s not active."},
    {391, "Write to %s failed (%s)."},
    {392, "Write timed out talking to %s."},
    {393, "Read from %s failed (%s)."},
    {394, "Read timed out talking to %s."},
    {395, "Can't connect to %s (%s)."},
    {396, "Connect to %s timed out."},
    {397, "Can't create socket (%s)."},
    {398, "Can't gethostbyname for %s."},
    {399, "Unknown error trying to set %s at %s, Error info saved in kivro.err."},
    {400, "%s was already set to %s."},
    {401, "%s set to %s."},
    {402, "No host '%s' found at %s."},
    {403, "Incorrect password for %s while attempting to update %s."},
    {404, "No user '%s' found at %s."},
    {406, "Account '%s' has been banned for violating terms of service."},
    {407, "IP address '%s' is a private network address, Use NAT selection."},
    {408, "Host '%s' has been disabled and cannot be updated."},
    {409, "Host '%s' not updated because it is a web redirect."},
    {410, "No group '%s' found at %s."},
    {411, "%s set to %s."},
    {412, "%s was already set to %s."},
    {499, "This client software has been disabled. Please download a new version."},
};

// The User page: the account and the name to keep. "Host:" stands above
// "Group:" on the page but follows it in template order.
constexpr DialogItem kUserPage[] = {
    {WC_FRAME, 260, "User Information", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "ID", kGroupBoxStyle, 5, 103, 240, 39},
    {WC_STATIC, kNoItemId, "Login:", kLabelStyle, 10, 122, 55, 8},
    {WC_STATIC, kNoItemId, "Password:", kLabelStyle, 10, 109, 55, 8},
    {WC_ENTRYFIELD, 261, "", kEntryStyle, 75, 122, 165, 8},
    {WC_ENTRYFIELD, 262, "", kPasswordStyle, 75, 109, 165, 8},
    {WC_STATIC, kNoItemId, "Account", kGroupBoxStyle, 5, 35, 240, 58},
    {WC_BUTTON, 266, "Group:", kFirstRadioStyle, 10, 41, 55, 8},
    {WC_BUTTON, 263, "Host:", kRadioStyle, 10, 72, 55, 8},
    {WC_STATIC, kNoItemId, "Domain:", kLabelStyle, 19, 59, 46, 8},
    {WC_ENTRYFIELD, 264, "", kEntryStyle, 75, 72, 165, 8},
    {WC_ENTRYFIELD, 265, "", kEntryStyle, 75, 59, 165, 8},
    {WC_ENTRYFIELD, 267, "", kEntryStyle, 75, 41, 165, 8},
    {WC_BUTTON, 2, "~Cancel", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, 269, "~Next >", kButtonStyle, 55, 3, 40, 14},
    {WC_BUTTON, 268, "~Help", kHelpButtonStyle, 80, 3, 40, 14},
};

// The Host page: the address source, the interface and background updating.
constexpr DialogItem kHostPage[] = {
    {WC_FRAME, 270, "Host Information", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "My IP-Address", kGroupBoxStyle, 5, 90, 240, 58},
    {WC_BUTTON, 271, "Proxy:", kFirstRadioStyle, 10, 122, 55, 8},
    {WC_BUTTON, 272, "NAT:", kRadioStyle, 10, 109, 55, 8},
    {WC_BUTTON, 273, "Local:", kRadioStyle, 10, 96, 55, 8},
    {WC_ENTRYFIELD, 274, "", kDisplayStyle, 160, 122, 80, 8},
    {WC_ENTRYFIELD, 275, "", kDisplayStyle, 160, 109, 80, 8},
    {WC_ENTRYFIELD, 276, "", kDisplayStyle, 160, 96, 80, 8},
    // The rectangle includes the opened list; the closed part is its top row.
    {WC_COMBOBOX, 277, "lan0", kDeviceListStyle, 85, 65, 55, 40},
    {WC_STATIC, kNoItemId, "Background", kGroupBoxStyle, 5, 35, 240, 32},
    {WC_BUTTON, 278, "Repeat all", kCheckBoxStyle, 10, 41, 55, 8},
    {WC_SPINBUTTON, 279, "", kIntervalSpinStyle, 105, 41, 35, 8},
    {WC_STATIC, kNoItemId, "minutes", kLabelStyle, 160, 41, 55, 8},
    {WC_BUTTON, 280, "<~Back", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, 269, "~Next >", kButtonStyle, 55, 3, 40, 14},
    {WC_BUTTON, 268, "~Help", kHelpButtonStyle, 200, 3, 40, 14},
};

// The Status page: the name, its address, the state word and the logbook.
constexpr DialogItem kStatusPage[] = {
    {WC_FRAME, 290, "State Information", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "Dynamic DNS Status", kGroupBoxStyle, 5, 90, 240, 58},
    {WC_STATIC, 291, "Host:", kLabelStyle, 10, 122, 55, 8},
    {WC_STATIC, kNoItemId, "at Address:", kLabelStyle, 10, 109, 55, 8},
    {WC_STATIC, kNoItemId, "has State:", kLabelStyle, 10, 96, 55, 8},
    {WC_ENTRYFIELD, 292, "", kDisplayStyle, 100, 122, 140, 8},
    {WC_ENTRYFIELD, 293, "", kDisplayStyle, 100, 109, 140, 8},
    {WC_ENTRYFIELD, 294, "", kDisplayStyle, 100, 96, 140, 8},
    {WC_STATIC, kNoItemId, "Logbook", kLabelStyle, 10, 75, 40, 8},
    {WC_MLE, 295, "", kLogbookStyle, 5, 30, 240, 45},
    {WC_BUTTON, 280, "<~Back", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, 296, "~Update", kButtonStyle, 155, 3, 40, 14},
    {WC_BUTTON, 268, "~Help", kHelpButtonStyle, 80, 3, 40, 14},
};

template <typename T, std::size_t N>
constexpr USHORT CountOf(const T (&)[N]) {
  return static_cast<USHORT>(N);
}

constexpr DialogTemplate kDialogs[] = {
    {260, kCodepage, kUserPage, CountOf(kUserPage)},
    {270, kCodepage, kHostPage, CountOf(kHostPage)},
    {290, kCodepage, kStatusPage, CountOf(kStatusPage)},
};

// F3 closes the main window.
constexpr AcceleratorEntry kFrameAccelerators[] = {
    {AF_VIRTUALKEY, VK_F3, 258},
};

constexpr AcceleratorTable kAccelerators[] = {
    {256, kCodepage, kFrameAccelerators, CountOf(kFrameAccelerators)},
};

// 256: the frame's icon at start and after a failure; 300: after a success.
constexpr PointerResource kPointers[] = {
    {256, kNotSetSvg, kNotSetPng32, sizeof kNotSetPng32, kNotSetImages, CountOf(kNotSetImages)},
    {300, kActiveSvg, kActivePng32, sizeof kActivePng32, kActiveImages, CountOf(kActiveImages)},
};

constexpr ResourceModule kProgramResources = {
    kResourceModuleVersion, kStrings,  CountOf(kStrings),  kDialogs, CountOf(kDialogs), kAccelerators,
    CountOf(kAccelerators), kPointers, CountOf(kPointers),
};

}  // namespace

const ResourceModule *ProgramResources() { return &kProgramResources; }
