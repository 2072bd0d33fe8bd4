// The German language module kivro049.DLL: resources only, under the same ids
// as the program file's. The controls are those of the English pages; only
// their texts differ. Messages keep the English conversions in their order.
#include <cstddef>

#include "platform/pm/resource_types.h"
#include "resources/dialog_styles.h"
#include "resources/embedded_icons.h"
#include "resources/pointer_images.h"

namespace {

using namespace kivro_resources;

constexpr StringResource kStrings[] = {
    {256, "Ovinta Client"},
    {260, "Benutzer"},
    {263, "Rechner:"},
    {266, "Gruppe:"},
    {268, "Hilfe zu Ovinta Client"},
    {270, "Rechner"},
    {290, "Status"},
    {298, "Warten"},
    {299, "Nicht gesetzt"},
    {300, "Aktiv"},
    {302, "Nächster Versuch um %s."},
    // The window system's own texts: the tray menu, and the language of Qt's.
    {310,
     "\xC3\x96"
     "ffnen"},
    {311,
     "Schlie\xC3\x9F"
     "en"},
    {312, "de"},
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
};

constexpr DialogItem kUserPage[] = {
    {WC_FRAME, 260, "Benutzerangaben", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "Zugang", kGroupBoxStyle, 5, 103, 240, 39},
    {WC_STATIC, kNoItemId, "Benutzer:", kLabelStyle, 10, 122, 55, 8},
    {WC_STATIC, kNoItemId, "Kennwort:", kLabelStyle, 10, 109, 55, 8},
    {WC_ENTRYFIELD, 261, "", kEntryStyle, 75, 122, 165, 8},
    {WC_ENTRYFIELD, 262, "", kPasswordStyle, 75, 109, 165, 8},
    {WC_STATIC, kNoItemId, "Eintrag", kGroupBoxStyle, 5, 35, 240, 58},
    {WC_BUTTON, 266, "Gruppe:", kFirstRadioStyle, 10, 41, 55, 8},
    {WC_BUTTON, 263, "Rechner:", kRadioStyle, 10, 72, 55, 8},
    {WC_STATIC, kNoItemId, "Domäne:", kLabelStyle, 19, 59, 46, 8},
    {WC_ENTRYFIELD, 264, "", kEntryStyle, 75, 72, 165, 8},
    {WC_ENTRYFIELD, 265, "", kEntryStyle, 75, 59, 165, 8},
    {WC_ENTRYFIELD, 267, "", kEntryStyle, 75, 41, 165, 8},
    {WC_BUTTON, 2, "~Beenden", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, 269, "~Weiter >", kButtonStyle, 55, 3, 40, 14},
    {WC_BUTTON, 268, "~Hilfe", kHelpButtonStyle, 80, 3, 40, 14},
};

constexpr DialogItem kHostPage[] = {
    {WC_FRAME, 270, "Rechnerangaben", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "Meine IP-Adresse", kGroupBoxStyle, 5, 90, 240, 58},
    {WC_BUTTON, 271, "Proxy:", kFirstRadioStyle, 10, 122, 55, 8},
    {WC_BUTTON, 272, "NAT:", kRadioStyle, 10, 109, 55, 8},
    {WC_BUTTON, 273, "Lokal:", kRadioStyle, 10, 96, 55, 8},
    {WC_ENTRYFIELD, 274, "", kDisplayStyle, 160, 122, 80, 8},
    {WC_ENTRYFIELD, 275, "", kDisplayStyle, 160, 109, 80, 8},
    {WC_ENTRYFIELD, 276, "", kDisplayStyle, 160, 96, 80, 8},
    {WC_COMBOBOX, 277, "lan0", kDeviceListStyle, 85, 65, 55, 40},
    {WC_STATIC, kNoItemId, "Hintergrund", kGroupBoxStyle, 5, 35, 240, 32},
    // Read with the spin button and the label behind it: "Alle [30] Minuten".
    {WC_BUTTON, 278, "Alle", kCheckBoxStyle, 10, 41, 55, 8},
    {WC_SPINBUTTON, 279, "", kIntervalSpinStyle, 105, 41, 35, 8},
    {WC_STATIC, kNoItemId, "Minuten", kLabelStyle, 160, 41, 55, 8},
    {WC_BUTTON, 280, "<~Zurück", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, 269, "~Weiter >", kButtonStyle, 55, 3, 40, 14},
    {WC_BUTTON, 268, "~Hilfe", kHelpButtonStyle, 200, 3, 40, 14},
};

constexpr DialogItem kStatusPage[] = {
    {WC_FRAME, 290, "Statusangaben", kPageStyle, 12, 6, 250, 153},
    {WC_STATIC, kNoItemId, "Dynamisches DNS", kGroupBoxStyle, 5, 90, 240, 58},
    {WC_STATIC, 291, "Rechner:", kLabelStyle, 10, 122, 55, 8},
    {WC_STATIC, kNoItemId, "mit Adresse:", kLabelStyle, 10, 109, 55, 8},
    {WC_STATIC, kNoItemId, "hat Status:", kLabelStyle, 10, 96, 55, 8},
    {WC_ENTRYFIELD, 292, "", kDisplayStyle, 100, 122, 140, 8},
    {WC_ENTRYFIELD, 293, "", kDisplayStyle, 100, 109, 140, 8},
    {WC_ENTRYFIELD, 294, "", kDisplayStyle, 100, 96, 140, 8},
    {WC_STATIC, kNoItemId, "Protokoll", kLabelStyle, 10, 75, 40, 8},
    {WC_MLE, 295, "", kLogbookStyle, 5, 30, 240, 45},
    {WC_BUTTON, 280, "<~Zurück", kFirstButtonStyle, 10, 3, 40, 14},
    {WC_BUTTON, 296, "~Senden", kButtonStyle, 155, 3, 40, 14},
    {WC_BUTTON, 268, "~Hilfe", kHelpButtonStyle, 80, 3, 40, 14},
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

constexpr AcceleratorEntry kFrameAccelerators[] = {
    {AF_VIRTUALKEY, VK_F3, 258},
};

constexpr AcceleratorTable kAccelerators[] = {
    {256, kCodepage, kFrameAccelerators, CountOf(kFrameAccelerators)},
};

// The frame's icon; the state icons always come from the program file.
constexpr PointerResource kPointers[] = {
    {256, kNotSetSvg, kNotSetPng32, sizeof kNotSetPng32, kNotSetImages, CountOf(kNotSetImages)},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ResourceModule kivro_resource_module = {
    kResourceModuleVersion, kStrings,  CountOf(kStrings),  kDialogs, CountOf(kDialogs), kAccelerators,
    CountOf(kAccelerators), kPointers, CountOf(kPointers),
};
