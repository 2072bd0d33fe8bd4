// SPDX-License-Identifier: GPL-2.0-or-later
// The English resources of the program file.
#include "resources/program_resources.h"

#include <cstddef>

#include "resources/dialog_styles.h"
#include "resources/embedded_icons.h"
#include "resources/pointer_images.h"
#include "resources/resource_ids.h"

namespace {

using namespace kivro_resources;

// Sorted by id; a language module carries the same ids.
constexpr StringResource kStrings[] = {
    {kTitleString, "Ovinta Client"},
    {kUserPage, "User Info"},
    {kHostLabelString, "Host:"},
    {kGroupLabelString, "Group:"},
    {kHelpTitleString, "Help for Ovinta Client"},
    {kHostPage, "Host Info"},
    {kStatusPage, "Status Info"},
    {kWaitString, "Wait"},
    {kNotSetString, "Not Set"},
    {kActiveString, "Active"},
    // The label of the Status page's IPv6 address.
    {kAddress6Label, "and IPv6:"},
    // The line behind a passing fault that is tried again.
    {kNextTryString, "Next try at %s."},
    // The window system's own texts: the tray menu, and the language of Qt's.
    {kFrameOpenString, "Open"},
    {kFrameCloseString, "Close"},
    {kFrameLanguageString, "en"},
    {kServicePage, "Service Info"},
    // The Service page's list rows, IPv6 choices and notes, and the Host
    // page's source labels while a provider is set.
    {kOwnServiceString, "Our own service"},
    {kCustomProviderString, "Custom server"},
    {kIpv6ModeStringBase + 0, "IPv4 only"},
    {kIpv6ModeStringBase + 1, "IPv4 and IPv6"},
    {kIpv6ModeStringBase + 2, "IPv6 only"},
    {kClearTextString, "HTTPS off: login and password go in the clear."},
    {kBadServerString, "Not taken: a server is a host name[:port]."},
    {kBadPathString, "Not taken: a path is /... without blanks."},
    {kBadCheckIpString, "Not taken: not an http:// or https:// address."},
    {kProviderProxyString, "Check-ip:"},
    {kProviderNatString, "Check-ip, NAT:"},
    // Logbook messages: result r has id kResultStringBase + r (400 + r), and
    // kUnknownResultString (375) serves every result without a message of its
    // own; the result table in update/result_messages.cpp holds the rows.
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
    // The dyndns2 outcomes: outcome c has id kDyndns2StringBase + c (520 + c),
    // a nochg for an update not needed kNeedlessNochgString (540); the rows
    // are in update/dyndns2_messages.cpp.
    {520, "%s set to %s."},
    {521, "%s was already set to %s."},
    {522, "The provider refused the login or password while setting %s to %s (badauth); background updating stops."},
    {523, "Setting %s to %s asks for a feature the account does not have (!donator); background updating stops."},
    {524,
     "%s is no fully qualified host name for the provider (notfqdn) and was not set to %s; background updating stops."},
    {525, "The provider knows no host %s in this account (nohost); it was not set to %s, background updating stops."},
    {526, "Too many hosts, or a host named twice, in the update of %s to %s (numhost); background updating stops."},
    {527, "%s is blocked by the provider for abuse (abuse) and was not set to %s; background updating stops."},
    {528, "The provider blocks this client (badagent); %s was not set to %s, background updating stops."},
    {529, "The provider refused to set %s to %s (%s); background updating stops."},
    {530, "The provider had a DNS error setting %s to %s (dnserr); tried again in 30 minutes at the earliest."},
    {531,
     "The provider is in trouble or maintenance (911); %s was not set to %s, tried again in 30 minutes at the "
     "earliest."},
    {532, "The provider failed to set %s to %s (%s); tried again in 30 minutes at the earliest."},
    {533,
     "The provider takes no more requests for now; %s was not set to %s (%s), tried again in 30 minutes at the "
     "earliest."},
    {534, "Unknown answer setting %s to %s: '%s'; saved in kivro.err, background updating stops."},
    {535, "The provider gave no answer for %s while setting it to %s; saved in kivro.err, background updating stops."},
    {540,
     "%s was already set to %s: an update was sent for an address that had not changed, which providers may punish by "
     "blocking the name."},
    // A provider's request without an answer, 550 + the HTTPS outcome; its
    // settings unusable (569); a check-ip page without an address (570); the
    // provider's trouble not tried again (571).
    {552, "The request to %s could not be made (%s); background updating stops."},
    {553,
     "The login and password for %s would go over plain http, so nothing was sent (%s); Tls=N allows it, "
     "background updating stops."},
    {554, "The provider's host %s could not be resolved (%s)."},
    {555, "Can't connect to the provider %s (%s)."},
    {556, "The provider %s did not answer in time (%s)."},
    {557, "The transfer with %s was cut by the close (%s)."},
    {558, "The certificate of %s has expired; nothing was sent (%s)."},
    {559, "The certificate of %s is not valid yet (is the clock set?); nothing was sent (%s)."},
    {560, "The certificate of %s is of an unknown issuer; nothing was sent (%s)."},
    {561, "The certificate of %s is for another name; nothing was sent (%s)."},
    {562, "The certificate of %s was refused; nothing was sent (%s)."},
    {563, "No TLS connection could be made with %s (%s)."},
    {564, "The CaFile for %s cannot be read (%s); background updating stops."},
    {565, "The proxy to %s failed (%s)."},
    {566, "The connection to %s broke, or its answer was no HTTP (%s)."},
    {567, "Out of memory talking to %s (%s)."},
    {568, "The HTTPS module for %s could not be loaded (%s); background updating stops."},
    {569, "The provider %s cannot be asked: %s; nothing was sent, background updating stops."},
    {570, "The check-ip page %s gave no address (%s)."},
    {571, "The provider could not set %s to %s for now (%s); not tried again, background updating stops."},
    // The AAAA record: no IPv6 address (572), the IPv4 address sent alone
    // (573), and the reasons of 572 (574 to 592).
    {572, "No IPv6 address of %s can carry the AAAA record: %s."},
    {573, "IPv4 updated; IPv6 not: %s"},
    {574, "it has no IPv6 address"},
    {575, "the IPv6Suffix is no IPv6 address"},
    {576, "the IPv6Suffix sets no bit below the prefix"},
    {577, "its prefix leaves no room for the IPv6Suffix"},
    {581, "link-local"},
    {582, "unique-local"},
    {583, "not unicast"},
    {584, "not of global scope"},
    {585, "failed duplicate detection"},
    {586, "tentative"},
    {587, "deprecated"},
    {588, "temporary"},
    {589, "stable"},
    {590, "kept"},
    {591, "shorter lifetime"},
    {592, "listed later"},
};

// The User page: the account and the name to keep. "Host:" stands above
// "Group:" on the page but follows it in template order.
constexpr DialogItem kUserPageItems[] = {
    {WC_FRAME, kUserPage, "User Information", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "ID", kGroupBoxStyle, 5, 103, 240, 39},
    {WC_STATIC, kNoItemId, "Login:", kLabelStyle, 10, 122, 55, 8},
    {WC_STATIC, kNoItemId, "Password:", kLabelStyle, 10, 109, 55, 8},
    {WC_ENTRYFIELD, kLoginField, "", kEntryStyle, 75, 122, 165, 8},
    {WC_ENTRYFIELD, kPasswordField, "", kPasswordStyle, 75, 109, 165, 8},
    {WC_STATIC, kNoItemId, "Account", kGroupBoxStyle, 5, 35, 240, 58},
    {WC_BUTTON, kGroupButton, "Group:", kFirstRadioStyle, 10, 41, 55, 8},
    {WC_BUTTON, kHostButton, "Host:", kRadioStyle, 10, 72, 55, 8},
    {WC_STATIC, kNoItemId, "Domain:", kLabelStyle, 19, 59, 46, 8},
    {WC_ENTRYFIELD, kHostnameField, "", kEntryStyle, 75, 72, 165, 8},
    {WC_ENTRYFIELD, kDomainField, "", kEntryStyle, 75, 59, 165, 8},
    {WC_ENTRYFIELD, kGroupField, "", kEntryStyle, 75, 41, 165, 8},
    {WC_BUTTON, kCancelButton, "~Cancel", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, kNextButton, "~Next >", kButtonStyle, 55, 3, 40, 14},
    {WC_BUTTON, kHelpButton, "~Help", kHelpButtonStyle, 80, 3, 40, 14},
};

// The Host page: the address source, the interface and background updating.
constexpr DialogItem kHostPageItems[] = {
    {WC_FRAME, kHostPage, "Host Information", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "My IP-Address", kGroupBoxStyle, 5, 90, 240, 58},
    {WC_BUTTON, kProxyButton, "Proxy:", kFirstRadioStyle, 10, 122, 55, 8},
    {WC_BUTTON, kNatButton, "NAT:", kRadioStyle, 10, 109, 55, 8},
    {WC_BUTTON, kLocalButton, "Local:", kRadioStyle, 10, 96, 55, 8},
    {WC_ENTRYFIELD, kProxyField, "", kDisplayStyle, 160, 122, 80, 8},
    {WC_ENTRYFIELD, kNatField, "", kDisplayStyle, 160, 109, 80, 8},
    {WC_ENTRYFIELD, kLocalField, "", kDisplayStyle, 160, 96, 80, 8},
    // The rectangle includes the opened list; the closed part is its top row.
    {WC_COMBOBOX, kDeviceList, "lan0", kDeviceListStyle, 85, 65, 55, 40},
    {WC_STATIC, kNoItemId, "Background", kGroupBoxStyle, 5, 35, 240, 32},
    {WC_BUTTON, kRepeatBox, "Repeat all", kCheckBoxStyle, 10, 41, 55, 8},
    {WC_SPINBUTTON, kIntervalSpin, "", kIntervalSpinStyle, 105, 41, 35, 8},
    {WC_STATIC, kNoItemId, "minutes", kLabelStyle, 160, 41, 55, 8},
    {WC_BUTTON, kBackButton, "<~Back", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, kNextButton, "~Next >", kButtonStyle, 55, 3, 40, 14},
    {WC_BUTTON, kHelpButton, "~Help", kHelpButtonStyle, 200, 3, 40, 14},
};

// The Status page: the name, its address, the state word and the logbook.
constexpr DialogItem kStatusPageItems[] = {
    {WC_FRAME, kStatusPage, "State Information", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kStatusGroupBox, "Dynamic DNS Status", kGroupBoxStyle, 5, 90, 240, 58},
    {WC_STATIC, kNameLabel, "Host:", kLabelStyle, 10, 122, 55, 8},
    {WC_STATIC, kNoItemId, "at Address:", kLabelStyle, 10, 109, 55, 8},
    {WC_STATIC, kStateLabel, "has State:", kLabelStyle, 10, 96, 55, 8},
    {WC_ENTRYFIELD, kNameField, "", kDisplayStyle, 100, 122, 140, 8},
    {WC_ENTRYFIELD, kAddressField, "", kDisplayStyle, 100, 109, 140, 8},
    {WC_ENTRYFIELD, kStateField, "", kDisplayStyle, 100, 96, 140, 8},
    {WC_STATIC, kLogbookLabel, "Logbook", kLabelStyle, 10, 75, 40, 8},
    {WC_MLE, kLogbook, "", kLogbookStyle, 5, 30, 240, 45},
    {WC_BUTTON, kBackButton, "<~Back", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, kUpdateButton, "~Update", kButtonStyle, 155, 3, 40, 14},
    {WC_BUTTON, kHelpButton, "~Help", kHelpButtonStyle, 80, 3, 40, 14},
};

template <typename T, std::size_t N>
constexpr USHORT CountOf(const T (&)[N]) {
  return static_cast<USHORT>(N);
}

// The Service page: the update service or provider, and how it is reached.
// The note under the fields says why a text was not taken, or that HTTPS is
// off.
constexpr DialogItem kServicePageItems[] = {
    {WC_FRAME, kServicePage, "Service Information", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "Update Service", kGroupBoxStyle, 5, 38, 240, 110},
    {WC_STATIC, kNoItemId, "Provider:", kLabelStyle, 10, 122, 60, 8},
    // The rectangle includes the opened list; the closed part is its top row.
    {WC_COMBOBOX, kProviderList, "", kDeviceListStyle, 75, 71, 165, 60},
    {WC_STATIC, kNoItemId, "Server:", kLabelStyle, 10, 109, 60, 8},
    {WC_ENTRYFIELD, kServerField, "", kEntryStyle, 75, 109, 165, 8},
    {WC_STATIC, kNoItemId, "Path:", kLabelStyle, 10, 96, 60, 8},
    {WC_ENTRYFIELD, kPathField, "", kEntryStyle, 75, 96, 165, 8},
    {WC_BUTTON, kTlsBox, "HTTPS (encrypted)", kCheckBoxStyle, 75, 83, 165, 8},
    {WC_STATIC, kNoItemId, "Check-ip page:", kLabelStyle, 10, 70, 60, 8},
    {WC_ENTRYFIELD, kCheckIpField, "", kEntryStyle, 75, 70, 165, 8},
    {WC_STATIC, kNoItemId, "IP version:", kLabelStyle, 10, 57, 60, 8},
    {WC_COMBOBOX, kIpv6List, "", kDeviceListStyle, 75, 26, 80, 40},
    {WC_STATIC, kServiceNote, "", kLabelStyle, 10, 44, 230, 8},
    {WC_BUTTON, kBackButton, "<~Back", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, kHelpButton, "~Help", kHelpButtonStyle, 55, 3, 40, 14},
};

constexpr DialogTemplate kDialogs[] = {
    {kUserPage, kCodepage, kUserPageItems, CountOf(kUserPageItems)},
    {kHostPage, kCodepage, kHostPageItems, CountOf(kHostPageItems)},
    {kStatusPage, kCodepage, kStatusPageItems, CountOf(kStatusPageItems)},
    {kServicePage, kCodepage, kServicePageItems, CountOf(kServicePageItems)},
};

// F3 closes the main window.
constexpr AcceleratorEntry kFrameAccelerators[] = {
    {AF_VIRTUALKEY, VK_F3, kCloseCommand},
};

constexpr AcceleratorTable kAccelerators[] = {
    {kFrameId, kCodepage, kFrameAccelerators, CountOf(kFrameAccelerators)},
};

// The frame's icon at start and after a failure, and after a success.
constexpr PointerResource kPointers[] = {
    {kNotSetIcon, kNotSetSvg, kNotSetPng32, sizeof kNotSetPng32, kNotSetImages, CountOf(kNotSetImages)},
    {kActiveIcon, kActiveSvg, kActivePng32, sizeof kActivePng32, kActiveImages, CountOf(kActiveImages)},
};

constexpr ResourceModule kProgramResources = {
    kResourceModuleVersion, kStrings,  CountOf(kStrings),  kDialogs, CountOf(kDialogs), kAccelerators,
    CountOf(kAccelerators), kPointers, CountOf(kPointers),
};

}  // namespace

const ResourceModule *ProgramResources() { return &kProgramResources; }
