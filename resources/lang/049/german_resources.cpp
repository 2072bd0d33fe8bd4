// SPDX-License-Identifier: GPL-2.0-or-later
// The German language module kivro049.DLL: resources only, under the same ids
// as the program file's (resources/resource_ids.h). Its pages have the
// controls of the English pages, with their ids and styles; a translation
// may place them differently. Messages keep the English conversions in their
// order.
#include <cstddef>

#include "platform/pm/resource_types.h"
#include "resources/dialog_styles.h"
#include "resources/embedded_icons.h"
#include "resources/pointer_images.h"
#include "resources/resource_ids.h"

namespace {

using namespace kivro_resources;

// Supplies the German half of a resource lookup: constant tables of texts, page layouts, keys and
// pointers, which kivro_resource_module at the end hands out as pointer and count pairs. A text is
// tied to its use only by its id, so the wording may change, but not the id nor the type and order
// of its %s and %d, since printf-style arguments are matched by position. "Öffnen" and "Schließen"
// are split behind the escaped byte because a hex escape takes in all hex digits that follow: \x96
// directly before "ffnen" would be read as \x96ff.
constexpr StringResource kStrings[] = {
    {kTitleString, "Ovinta Client"},
    {kUserPage, "Benutzer"},
    {kHostLabelString, "Rechner:"},
    {kGroupLabelString, "Gruppe:"},
    {kHelpTitleString, "Hilfe zu Ovinta Client"},
    {kHostPage, "Rechner"},
    {kStatusPage, "Status"},
    {kWaitString, "Warten"},
    {kNotSetString, "Nicht gesetzt"},
    {kActiveString, "Aktiv"},
    // The label of the Status page's IPv6 address.
    {kAddress6Label, "und IPv6:"},
    {kNextTryString, "Nächster Versuch um %s."},
    // The window system's own texts: the tray menu, and the language of Qt's.
    {kFrameOpenString,
     "\xC3\x96"
     "ffnen"},
    {kFrameCloseString,
     "Schlie\xC3\x9F"
     "en"},
    {kFrameLanguageString, "de"},
    {kServicePage, "Dienst"},
    {kOwnServiceString, "Unser eigener Dienst"},
    {kCustomProviderString, "Anderer Server"},
    {kIpv6ModeStringBase + 0, "Nur IPv4"},
    {kIpv6ModeStringBase + 1, "IPv4 und IPv6"},
    {kIpv6ModeStringBase + 2, "Nur IPv6"},
    {kClearTextString, "HTTPS aus: Benutzer und Kennwort im Klartext."},
    {kBadServerString, "Nicht übernommen: Server ist Rechnername[:Port]."},
    {kBadPathString, "Nicht übernommen: Pfad ist /... ohne Leerzeichen."},
    {kBadCheckIpString, "Nicht übernommen: keine http(s)://-Adresse."},
    {kProviderProxyString, "Prüfseite:"},
    {kProviderNatString, "Prüfseite, NAT:"},
    {375, "Unbekannter Fehler %d beim Setzen von %s bei %s."},
    {385, "Das Kennwort für %s ließ sich nicht aus dem Kennwortspeicher lesen; nichts wurde gesendet."},
    {386, "Unbekannter Fehler beim Setzen von %s bei %s, die Antwort ließ sich nicht in kivro.err speichern (%s)."},
    {387, "Keine sichtbare IP-Adresse von %s erhalten."},
    {388, "Status von %s nicht abfragbar (%s)."},
    {389, "IP-Adresse von %s nicht abfragbar (%s)."},
    {390, "Schnittstelle %s ist nicht aktiv."},
    {391, "Schreiben an %s fehlgeschlagen (%s)."},
    {392, "Zeitüberschreitung beim Schreiben an %s."},
    {393, "Lesen von %s fehlgeschlagen (%s)."},
    {394, "Zeitüberschreitung beim Lesen von %s."},
    {395, "Keine Verbindung zu %s (%s)."},
    {396, "Zeitüberschreitung beim Verbinden mit %s."},
    {397, "Socket kann nicht angelegt werden (%s)."},
    {398, "Der Name %s lässt sich nicht auflösen."},
    {399, "Unbekannter Fehler beim Setzen von %s bei %s, die Antwort steht in kivro.err."},
    {400, "%s war bereits auf %s gesetzt."},
    {401, "%s auf %s gesetzt."},
    {402, "Rechner „%s“ bei %s nicht gefunden."},
    {403, "Falsches Kennwort für %s beim Aktualisieren von %s."},
    {404, "Benutzer „%s“ bei %s nicht gefunden."},
    {406, "Das Konto „%s“ wurde wegen Verstoßes gegen die Nutzungsbedingungen gesperrt."},
    {407, "Die IP-Adresse „%s“ ist eine private Netzadresse, bitte NAT wählen."},
    {408, "Rechner „%s“ ist gesperrt und kann nicht aktualisiert werden."},
    {409, "Rechner „%s“ ist eine Web-Umleitung und wurde nicht aktualisiert."},
    {410, "Gruppe „%s“ bei %s nicht gefunden."},
    {411, "Gruppe %s auf %s gesetzt."},
    {412, "Gruppe %s war bereits auf %s gesetzt."},
    {499, "Diese Client-Software wurde gesperrt. Bitte laden Sie eine neue Version herunter."},
    {520, "%s auf %s gesetzt."},
    {521, "%s war bereits auf %s gesetzt."},
    {522,
     "Der Anbieter hat Benutzer oder Kennwort beim Setzen von %s auf %s abgelehnt (badauth); die "
     "Hintergrundaktualisierung endet."},
    {523,
     "Das Setzen von %s auf %s verlangt eine Leistung, die das Konto nicht hat (!donator); die "
     "Hintergrundaktualisierung endet."},
    {524,
     "%s ist für den Anbieter kein vollständiger Rechnername (notfqdn) und wurde nicht auf %s gesetzt; die "
     "Hintergrundaktualisierung endet."},
    {525,
     "Der Anbieter kennt keinen Rechner %s in diesem Konto (nohost); er wurde nicht auf %s gesetzt, die "
     "Hintergrundaktualisierung endet."},
    {526,
     "Zu viele Rechner oder ein Rechner doppelt beim Setzen von %s auf %s (numhost); die Hintergrundaktualisierung "
     "endet."},
    {527,
     "%s ist beim Anbieter wegen Missbrauchs gesperrt (abuse) und wurde nicht auf %s gesetzt; die "
     "Hintergrundaktualisierung endet."},
    {528,
     "Der Anbieter sperrt dieses Programm (badagent); %s wurde nicht auf %s gesetzt, die Hintergrundaktualisierung "
     "endet."},
    {529, "Der Anbieter hat das Setzen von %s auf %s abgelehnt (%s); die Hintergrundaktualisierung endet."},
    {530,
     "Der Anbieter hatte beim Setzen von %s auf %s einen DNS-Fehler (dnserr); neuer Versuch frühestens in 30 Minuten."},
    {531,
     "Der Anbieter hat Störungen oder Wartung (911); %s wurde nicht auf %s gesetzt, neuer Versuch frühestens in 30 "
     "Minuten."},
    {532, "Der Anbieter scheiterte beim Setzen von %s auf %s (%s); neuer Versuch frühestens in 30 Minuten."},
    {533,
     "Der Anbieter nimmt vorerst keine Anfragen mehr an; %s wurde nicht auf %s gesetzt (%s), neuer Versuch frühestens "
     "in 30 Minuten."},
    {534,
     "Unbekannte Antwort beim Setzen von %s auf %s: „%s“; in kivro.err gespeichert, die Hintergrundaktualisierung "
     "endet."},
    {535,
     "Der Anbieter gab keine Antwort für %s beim Setzen auf %s; in kivro.err gespeichert, die "
     "Hintergrundaktualisierung endet."},
    {540,
     "%s war bereits auf %s gesetzt: eine Aktualisierung ohne geänderte Adresse wurde gesendet, was Anbieter mit einer "
     "Sperre des Namens ahnden können."},
    // A provider's request without an answer, 550 + the HTTPS outcome; its
    // settings unusable (569); a check-ip page without an address (570); the
    // provider's trouble not tried again (571).
    {552, "Die Anfrage an %s ließ sich nicht stellen (%s); die Hintergrundaktualisierung endet."},
    {553,
     "Anmeldename und Kennwort für %s gingen über unverschlüsseltes http, daher wurde nichts gesendet "
     "(%s); Tls=N erlaubt es, die Hintergrundaktualisierung endet."},
    {554, "Der Rechner des Anbieters %s ließ sich nicht auflösen (%s)."},
    {555, "Keine Verbindung zum Anbieter %s (%s)."},
    {556, "Der Anbieter %s antwortete nicht rechtzeitig (%s)."},
    {557, "Die Übertragung mit %s wurde durch das Beenden abgebrochen (%s)."},
    {558, "Das Zertifikat von %s ist abgelaufen; nichts wurde gesendet (%s)."},
    {559, "Das Zertifikat von %s ist noch nicht gültig (ist die Uhr gestellt?); nichts wurde gesendet (%s)."},
    {560, "Das Zertifikat von %s stammt von einem unbekannten Aussteller; nichts wurde gesendet (%s)."},
    {561, "Das Zertifikat von %s gilt für einen anderen Namen; nichts wurde gesendet (%s)."},
    {562, "Das Zertifikat von %s wurde abgelehnt; nichts wurde gesendet (%s)."},
    {563, "Keine TLS-Verbindung mit %s möglich (%s)."},
    {564, "Die CaFile für %s ist nicht lesbar (%s); die Hintergrundaktualisierung endet."},
    {565, "Der Proxy zu %s scheiterte (%s)."},
    {566, "Die Verbindung zu %s brach ab, oder die Antwort war kein HTTP (%s)."},
    {567, "Kein Speicher für die Übertragung mit %s (%s)."},
    {568, "Das HTTPS-Modul für %s ließ sich nicht laden (%s); die Hintergrundaktualisierung endet."},
    {569, "Der Anbieter %s lässt sich nicht fragen: %s; nichts wurde gesendet, die Hintergrundaktualisierung endet."},
    {570, "Die Prüfseite %s nannte keine Adresse (%s)."},
    {571,
     "Der Anbieter konnte %s vorerst nicht auf %s setzen (%s); kein neuer Versuch, die Hintergrundaktualisierung "
     "endet."},
    // The AAAA record: no IPv6 address (572), the IPv4 address sent alone
    // (573), and the reasons of 572 (574 to 592).
    {572, "Keine IPv6-Adresse von %s kann den AAAA-Eintrag tragen: %s."},
    {573, "IPv4 aktualisiert; IPv6 nicht: %s"},
    {574, "es hat keine IPv6-Adresse"},
    {575, "das IPv6Suffix ist keine IPv6-Adresse"},
    {576, "das IPv6Suffix setzt kein Bit unter dem Präfix"},
    {577, "sein Präfix lässt keinen Platz für das IPv6Suffix"},
    {581, "link-lokal"},
    {582, "eindeutig lokal"},
    {583, "kein Unicast"},
    {584, "nicht global"},
    {585, "Duplikaterkennung fehlgeschlagen"},
    {586, "vorläufig"},
    {587, "veraltet"},
    {588, "temporär"},
    {589, "stabil"},
    {590, "behalten"},
    {591, "kürzere Lebensdauer"},
    {592, "später genannt"},
};

// Each row gives window class, id, text, style, then x, y, width and height in dialog units.
// Presentation Manager counts y from the bottom, so the login row at 122 stands above the password
// row at 109, and the buttons at 3 are lowest. The order of rows matters too: it is the Tab order,
// and a control with WS_GROUP opens a group that runs to the next one. The "Gruppe:" and
// "Rechner:" radio buttons must therefore stay adjacent, the first with kFirstRadioStyle; the
// "Domäne:" label behind them closes their group, so that choosing one clears just the other.
constexpr DialogItem kUserPageItems[] = {
    {WC_FRAME, kUserPage, "Benutzerangaben", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "Zugang", kGroupBoxStyle, 5, 103, 240, 39},
    {WC_STATIC, kNoItemId, "Benutzer:", kLabelStyle, 10, 122, 55, 8},
    {WC_STATIC, kNoItemId, "Kennwort:", kLabelStyle, 10, 109, 55, 8},
    {WC_ENTRYFIELD, kLoginField, "", kEntryStyle, 75, 122, 165, 8},
    {WC_ENTRYFIELD, kPasswordField, "", kPasswordStyle, 75, 109, 165, 8},
    {WC_STATIC, kNoItemId, "Eintrag", kGroupBoxStyle, 5, 35, 240, 58},
    {WC_BUTTON, kGroupButton, "Gruppe:", kFirstRadioStyle, 10, 41, 55, 8},
    {WC_BUTTON, kHostButton, "Rechner:", kRadioStyle, 10, 72, 55, 8},
    {WC_STATIC, kNoItemId, "Domäne:", kLabelStyle, 19, 59, 46, 8},
    {WC_ENTRYFIELD, kHostnameField, "", kEntryStyle, 75, 72, 165, 8},
    {WC_ENTRYFIELD, kDomainField, "", kEntryStyle, 75, 59, 165, 8},
    {WC_ENTRYFIELD, kGroupField, "", kEntryStyle, 75, 41, 165, 8},
    {WC_BUTTON, kCancelButton, "~Beenden", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, kNextButton, "~Weiter >", kButtonStyle, 55, 3, 40, 14},
    {WC_BUTTON, kHelpButton, "~Hilfe", kHelpButtonStyle, 80, 3, 40, 14},
};

// The three address choices form one radio group, opened by "Proxy:" and ended by the
// "Hintergrund" box, the next row with WS_GROUP. Each choice shares its y with the read-only field
// that shows its address. The height of the device list includes its opened part, which hangs
// below the visible line: 65 + 40 puts its top at 105, level with the "Lokal:" row (96 + 8 = 104).
// To move the list to another row, shift y and keep the height; a height of 8 would leave no room
// for the choices. Its right edge, 85 + 55 = 140, stays clear of the fields at 160.
constexpr DialogItem kHostPageItems[] = {
    {WC_FRAME, kHostPage, "Rechnerangaben", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "Meine IP-Adresse", kGroupBoxStyle, 5, 90, 240, 58},
    {WC_BUTTON, kProxyButton, "Proxy:", kFirstRadioStyle, 10, 122, 55, 8},
    {WC_BUTTON, kNatButton, "NAT:", kRadioStyle, 10, 109, 55, 8},
    {WC_BUTTON, kLocalButton, "Lokal:", kRadioStyle, 10, 96, 55, 8},
    {WC_ENTRYFIELD, kProxyField, "", kDisplayStyle, 160, 122, 80, 8},
    {WC_ENTRYFIELD, kNatField, "", kDisplayStyle, 160, 109, 80, 8},
    {WC_ENTRYFIELD, kLocalField, "", kDisplayStyle, 160, 96, 80, 8},
    {WC_COMBOBOX, kDeviceList, "lan0", kDeviceListStyle, 85, 65, 55, 40},
    {WC_STATIC, kNoItemId, "Hintergrund", kGroupBoxStyle, 5, 35, 240, 32},
    // Read with the spin button and the label behind it: "Alle [30] Minuten".
    {WC_BUTTON, kRepeatBox, "Alle", kCheckBoxStyle, 10, 41, 55, 8},
    {WC_SPINBUTTON, kIntervalSpin, "", kIntervalSpinStyle, 105, 41, 35, 8},
    {WC_STATIC, kNoItemId, "Minuten", kLabelStyle, 160, 41, 55, 8},
    {WC_BUTTON, kBackButton, "<~Zurück", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, kNextButton, "~Weiter >", kButtonStyle, 55, 3, 40, 14},
    {WC_BUTTON, kHelpButton, "~Hilfe", kHelpButtonStyle, 200, 3, 40, 14},
};

// Labels that carry an id instead of kNoItemId, and the group box, can be addressed by the program
// while it runs, so their ids must survive a translation even though they look like plain text.
// The wording of kNameLabel is also that of kHostLabelString in kStrings; change both together.
// The three fields are read-only and skipped by the Tab key, while the logbook is read-only but
// keeps its tab stop so that it can be scrolled from the keyboard. The logbook ends at 30 + 45 =
// 75, exactly where its label begins.
constexpr DialogItem kStatusPageItems[] = {
    {WC_FRAME, kStatusPage, "Statusangaben", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kStatusGroupBox, "Dynamisches DNS", kGroupBoxStyle, 5, 90, 240, 58},
    {WC_STATIC, kNameLabel, "Rechner:", kLabelStyle, 10, 122, 55, 8},
    {WC_STATIC, kNoItemId, "mit Adresse:", kLabelStyle, 10, 109, 55, 8},
    {WC_STATIC, kStateLabel, "hat Status:", kLabelStyle, 10, 96, 55, 8},
    {WC_ENTRYFIELD, kNameField, "", kDisplayStyle, 100, 122, 140, 8},
    {WC_ENTRYFIELD, kAddressField, "", kDisplayStyle, 100, 109, 140, 8},
    {WC_ENTRYFIELD, kStateField, "", kDisplayStyle, 100, 96, 140, 8},
    {WC_STATIC, kLogbookLabel, "Protokoll", kLabelStyle, 10, 75, 40, 8},
    {WC_MLE, kLogbook, "", kLogbookStyle, 5, 30, 240, 45},
    {WC_BUTTON, kBackButton, "<~Zurück", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, kUpdateButton, "~Senden", kButtonStyle, 155, 3, 40, 14},
    {WC_BUTTON, kHelpButton, "~Hilfe", kHelpButtonStyle, 80, 3, 40, 14},
};

// Takes the array by reference, so the compiler deduces N from its type, and a plain pointer is
// rejected instead of giving a wrong count. The counts below thus follow their tables when rows
// are added or removed: kUserPageItems gives 16, its frame row included.
template <typename T, std::size_t N>
constexpr USHORT CountOf(const T (&)[N]) {
  // USHORT has 16 bits, and the explicit cast silences any warning about loss: a table of 65536
  // rows would be counted as 0. The tables here are far smaller.
  return static_cast<USHORT>(N);
}

// As on the host page, the heights of both lists include their opened part. The provider list has
// its top at 71 + 60 = 131, level with the "Anbieter:" row at 122, and the IP version list at 26 +
// 40 = 66, level with the row at 57. Opened, they cover the controls beneath them for that time,
// which is intended and no overlap to be corrected. kServiceNote starts empty and has an id so
// that a text can be set later; it has one line of 230 units, so messages meant for it have to
// stay short.
constexpr DialogItem kServicePageItems[] = {
    {WC_FRAME, kServicePage, "Dienstangaben", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "Aktualisierungsdienst", kGroupBoxStyle, 5, 38, 240, 110},
    {WC_STATIC, kNoItemId, "Anbieter:", kLabelStyle, 10, 122, 60, 8},
    {WC_COMBOBOX, kProviderList, "", kDeviceListStyle, 75, 71, 165, 60},
    {WC_STATIC, kNoItemId, "Server:", kLabelStyle, 10, 109, 60, 8},
    {WC_ENTRYFIELD, kServerField, "", kEntryStyle, 75, 109, 165, 8},
    {WC_STATIC, kNoItemId, "Pfad:", kLabelStyle, 10, 96, 60, 8},
    {WC_ENTRYFIELD, kPathField, "", kEntryStyle, 75, 96, 165, 8},
    {WC_BUTTON, kTlsBox, "HTTPS (verschlüsselt)", kCheckBoxStyle, 75, 83, 165, 8},
    {WC_STATIC, kNoItemId, "Prüfseite:", kLabelStyle, 10, 70, 60, 8},
    {WC_ENTRYFIELD, kCheckIpField, "", kEntryStyle, 75, 70, 165, 8},
    {WC_STATIC, kNoItemId, "IP-Version:", kLabelStyle, 10, 57, 60, 8},
    {WC_COMBOBOX, kIpv6List, "", kDeviceListStyle, 75, 26, 80, 40},
    {WC_STATIC, kServiceNote, "", kLabelStyle, 10, 44, 230, 8},
    {WC_BUTTON, kBackButton, "<~Zurück", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, kHelpButton, "~Hilfe", kHelpButtonStyle, 55, 3, 40, 14},
};

// Each template is listed under the same id as the frame row that opens its item array, and the
// two must agree. The page ids also occur in kStrings, where they name a short text such as
// "Benutzer"; strings and dialogs are separate tables, so the shared number is no clash. A new
// page needs its item array and a row here, as the module record reaches the arrays only through
// this table.
constexpr DialogTemplate kDialogs[] = {
    {kUserPage, kCodepage, kUserPageItems, CountOf(kUserPageItems)},
    {kHostPage, kCodepage, kHostPageItems, CountOf(kHostPageItems)},
    {kStatusPage, kCodepage, kStatusPageItems, CountOf(kStatusPageItems)},
    {kServicePage, kCodepage, kServicePageItems, CountOf(kServicePageItems)},
};

// AF_VIRTUALKEY marks the second value as a key code, not a character, so F3 works the same on
// each keyboard layout and needs no translation. With no shift, Ctrl or Alt flag, the entry stands
// for the key pressed alone.
constexpr AcceleratorEntry kFrameAccelerators[] = {
    {AF_VIRTUALKEY, VK_F3, kCloseCommand},
};

// The table bears the id of the frame window, which is where Presentation Manager looks when a
// frame is created with a standard accelerator table. The count covers the keys of that one table,
// not the number of tables.
constexpr AcceleratorTable kAccelerators[] = {
    {kFrameId, kCodepage, kFrameAccelerators, CountOf(kFrameAccelerators)},
};

// The frame's icon; the state icons always come from the program file.
constexpr PointerResource kPointers[] = {
    {kNotSetIcon, kNotSetSvg, kNotSetPng32, sizeof kNotSetPng32, kNotSetImages, CountOf(kNotSetImages)},
};

}  // namespace

// The module's single exported symbol. extern "C" keeps the name unmangled for a lookup by name,
// and the visibility attribute keeps it exported when the build hides symbols by default. Written
// without braces, extern "C" also gives this const object external linkage; inside an extern "C" {
// } block it would be local to the file and could not be found. The values are positional, each
// table followed by its own count. As the counts share one type, swapping two compiles without
// complaint: four dialogs and one accelerator table would become one and four, and a reader would
// run past the end.
extern "C" __attribute__((visibility("default"))) const ResourceModule kivro_resource_module = {
    kResourceModuleVersion, kStrings,  CountOf(kStrings),  kDialogs, CountOf(kDialogs), kAccelerators,
    CountOf(kAccelerators), kPointers, CountOf(kPointers),
};
