// SPDX-License-Identifier: GPL-2.0-or-later
// The ids of the program's resources, controls and commands: the one place
// each is written. The resources of the program file and of every language
// module, the window procedures and the tests all take them from here.
//
// The header includes nothing and holds only numbers, so that any layer may
// use it (the address sources of the state record are the Host page's button
// ids). The window system's own strings (the tray menu and the language of
// the display, 310 to 312) are the window system's and live in
// platform/pm/pm_types.h.
// Thread rules: constants only.
#pragma once

// The main window. The frame id also names its accelerator table, its
// pointer, the program's title string and the help table.
inline constexpr unsigned short kFrameId = 256;
inline constexpr unsigned short kNotebookId = 257;
/// The command of the F3 accelerator: close the main window.
inline constexpr unsigned short kCloseCommand = 258;

// Page ids: one id serves each page as its dialog template, its tab text's
// string id and its help panel.
inline constexpr unsigned short kUserPage = 260;
inline constexpr unsigned short kHostPage = 270;
inline constexpr unsigned short kStatusPage = 290;
inline constexpr unsigned short kServicePage = 320;

// Notebook buttons; a push button's id is also the command it gives.
inline constexpr unsigned short kCancelButton = 2;
inline constexpr unsigned short kHelpButton = 268;
inline constexpr unsigned short kNextButton = 269;
inline constexpr unsigned short kBackButton = 280;
inline constexpr unsigned short kUpdateButton = 296;

// The User page's controls.
inline constexpr unsigned short kLoginField = 261;
inline constexpr unsigned short kPasswordField = 262;
inline constexpr unsigned short kHostButton = 263;
inline constexpr unsigned short kHostnameField = 264;
inline constexpr unsigned short kDomainField = 265;
inline constexpr unsigned short kGroupButton = 266;
inline constexpr unsigned short kGroupField = 267;

// The Host page's controls. The three source buttons' ids are also the
// values of IpSource.
inline constexpr unsigned short kProxyButton = 271;
inline constexpr unsigned short kNatButton = 272;
inline constexpr unsigned short kLocalButton = 273;
inline constexpr unsigned short kProxyField = 274;
inline constexpr unsigned short kNatField = 275;
inline constexpr unsigned short kLocalField = 276;
inline constexpr unsigned short kDeviceList = 277;
inline constexpr unsigned short kRepeatBox = 278;
inline constexpr unsigned short kIntervalSpin = 279;

// The Status page's controls.
inline constexpr unsigned short kNameLabel = 291;
inline constexpr unsigned short kNameField = 292;
inline constexpr unsigned short kAddressField = 293;
inline constexpr unsigned short kStateField = 294;
inline constexpr unsigned short kLogbook = 295;
// The items the page moves to make room for the IPv6 address's row, which
// it makes while IPv6 is on at a provider. The row's label text is string
// kAddress6Label.
inline constexpr unsigned short kStatusGroupBox = 297;
inline constexpr unsigned short kStateLabel = 298;
inline constexpr unsigned short kLogbookLabel = 299;
inline constexpr unsigned short kAddress6Label = 301;
inline constexpr unsigned short kAddress6Field = 302;

// The Service page's controls: the update service or provider, and how it
// is reached.
inline constexpr unsigned short kProviderList = 321;
inline constexpr unsigned short kServerField = 322;
inline constexpr unsigned short kPathField = 323;
inline constexpr unsigned short kTlsBox = 324;
inline constexpr unsigned short kCheckIpField = 325;
inline constexpr unsigned short kIpv6List = 326;
/// The line under the page's fields: a text refused, or the clear-text warning.
inline constexpr unsigned short kServiceNote = 327;

// Strings the program loads besides the pages' tab texts.
inline constexpr unsigned short kTitleString = kFrameId;
inline constexpr unsigned short kHostLabelString = 263;
inline constexpr unsigned short kGroupLabelString = 266;
inline constexpr unsigned short kHelpTitleString = 268;
inline constexpr unsigned short kWaitString = 298;
inline constexpr unsigned short kNotSetString = 299;
inline constexpr unsigned short kActiveString = 300;
/// The Service page's texts: the first and last rows of its provider list,
/// the IPv6 choices (kIpv6ModeStringBase + Ipv6Mode), its notes, and the Host
/// page's Proxy and NAT labels while a provider is set.
inline constexpr unsigned short kOwnServiceString = 330;
inline constexpr unsigned short kCustomProviderString = 331;
inline constexpr unsigned short kIpv6ModeStringBase = 332;
inline constexpr unsigned short kClearTextString = 335;
inline constexpr unsigned short kBadServerString = 336;
inline constexpr unsigned short kBadPathString = 337;
inline constexpr unsigned short kBadCheckIpString = 338;
inline constexpr unsigned short kProviderProxyString = 339;
inline constexpr unsigned short kProviderNatString = 340;
/// The logbook line behind a passing fault that is tried again.
inline constexpr unsigned short kNextTryString = 302;
/// The logbook message of result r is string kResultStringBase + r; a result
/// without a message of its own takes kUnknownResultString.
inline constexpr unsigned short kResultStringBase = 400;
inline constexpr unsigned short kUnknownResultString = 375;
/// The logbook message of dyndns2 outcome c is string kDyndns2StringBase + c
/// (520 to 535); kNeedlessNochgString is a nochg for an update not needed.
inline constexpr unsigned short kDyndns2StringBase = 520;
inline constexpr unsigned short kNeedlessNochgString = 540;
/// A provider's request that brought no answer: the HTTPS outcome n has
/// string kProviderFailureStringBase + n (552 to 567, 568 for a missing
/// module); 569 is a provider the settings do not let the program ask, 570 a
/// check-ip page without an address; 571 the provider's trouble not tried
/// again.
inline constexpr unsigned short kProviderFailureStringBase = 550;
inline constexpr unsigned short kNoHttpsModuleString = 568;
inline constexpr unsigned short kProviderUnusableString = 569;
inline constexpr unsigned short kCheckIpNoAddressString = 570;
/// The provider's trouble where it is not tried again (Retry off, or no
/// background updating): background updating stops.
inline constexpr unsigned short kProviderTroubleStopsString = 571;
/// The AAAA record at a provider: no IPv6 address of Device qualifies (572);
/// a request that carried the IPv4 address alone (573); the reasons that
/// fill 572: an interface without IPv6 addresses (574), a suffix fault f
/// (kIpv6SuffixFaultStringBase + f, 575 to 577), and the name of refusal r
/// (kIpv6RefusalStringBase + r, 581 to 592).
inline constexpr unsigned short kNoIpv6AddressString = 572;
inline constexpr unsigned short kIpv4OnlyUpdatedString = 573;
inline constexpr unsigned short kNoIpv6AtAllString = 574;
inline constexpr unsigned short kIpv6SuffixFaultStringBase = 574;
inline constexpr unsigned short kIpv6RefusalStringBase = 580;
inline constexpr unsigned short kLastIpv6RefusalString = 592;

// The Status page shows the state word kActiveString minus the failure flag.
static_assert(kNotSetString == kActiveString - 1);

// The state pointers: the frame's icon at start and after a failure, and
// after a success.
inline constexpr unsigned short kNotSetIcon = kFrameId;
inline constexpr unsigned short kActiveIcon = 300;
