// SPDX-License-Identifier: GPL-2.0-or-later
// The German language module as the program loads it: its export, its
// messages' conversions and whether its texts fit their controls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "tests/resources/resource_lookup.h"

namespace {

using resource_test::Conversions;
using resource_test::FindDialog;
using resource_test::FindString;
using resource_test::GermanModule;
using resource_test::ShownLength;

// Loads the German module and holds it against the program file: the same string ids, the same
// conversions in each message, and texts that fit their controls by an estimate of four dialog
// units per character. Each test fetches the module itself and stops if it is null, so the tests
// can run in any order. The width checks cover both languages, the code page check the German
// templates only.
TEST(LanguageModule, loads_from_the_build_root_and_exports_its_resources) {
  std::string error;
  const ResourceModule *german = GermanModule(&error);
  ASSERT_NE(german, nullptr) << error;
  EXPECT_EQ(german->version, kResourceModuleVersion);
  // Together with the id comparison in both directions below, an equal count also shows up an id
  // that one module holds twice.
  EXPECT_EQ(german->string_count, ProgramResources()->string_count);
  ASSERT_EQ(german->pointer_count, 1u);
  EXPECT_EQ(german->pointers[0].id, kFrameId);
}

TEST(LanguageModule, has_exactly_the_string_ids_of_the_program_file) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  const ResourceModule &english = *ProgramResources();
  // This pass finds strings the translation lacks; the second finds strings that only the
  // translation has.
  for (ULONG i = 0; i < english.string_count; ++i)
    EXPECT_NE(FindString(*german, english.strings[i].id), nullptr) << english.strings[i].id;
  for (ULONG i = 0; i < german->string_count; ++i)
    EXPECT_NE(FindString(english, german->strings[i].id), nullptr) << german->strings[i].id;
}

TEST(LanguageModule, conversions_reader_sees_every_kind) {
  EXPECT_EQ(Conversions("Unknown error %d trying to set %s at %s."), "dss");
  // A doubled percent sign prints one and takes no argument, so it leaves no letter.
  EXPECT_EQ(Conversions("100%% sure, %s"), "s");
  // Anything but a plain %d or %s here becomes one question mark, even %5s with its width.
  EXPECT_EQ(Conversions("%5s %n %x"), "???");
  EXPECT_EQ(Conversions("trailing %"), "?");
}

// The program falls back to its own text when a module's conversions differ,
// so a translation that reorders or drops one would silently stay English.
TEST(LanguageModule, every_message_keeps_the_english_conversions_in_order) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  const ResourceModule &english = *ProgramResources();
  for (ULONG i = 0; i < english.string_count; ++i) {
    const StringResource &s = english.strings[i];
    const char *translated = FindString(*german, s.id);
    ASSERT_NE(translated, nullptr) << s.id;
    EXPECT_EQ(Conversions(translated), Conversions(s.text)) << "id " << s.id << ": " << translated;
    // Two unknown conversions would both read as "?" and pass as equal, so the English text may
    // hold none.
    EXPECT_EQ(Conversions(s.text).find('?'), std::string::npos) << "id " << s.id;
  }
}

// Width of a text in dialog units: four per character plus the room that the
// control's own box or frame takes.
int NeededWidth(const DialogItem &item) {
  int margin = 0;
  if (std::strcmp(item.window_class, WC_BUTTON) == 0) {
    // The kind of button is a number in the low bits, not a flag, so it is masked out and compared
    // whole.
    const ULONG kind = item.style & BS_PRIMARYSTYLES;
    margin = (kind == BS_AUTORADIOBUTTON || kind == BS_AUTOCHECKBOX) ? 10 : 8;
  } else if (std::strcmp(item.window_class, WC_STATIC) == 0 && (item.style & 0x000F) == SS_GROUPBOX) {
    margin = 8;
  }
  // A group box whose text shows 5 characters needs 5 * 4 + 8 = 28 units; a plain label of that
  // length needs 20.
  return ShownLength(item.text) * 4 + margin;
}

TEST(LanguageModule, texts_fit_their_controls_in_both_languages) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  for (const ResourceModule *m : {ProgramResources(), german}) {
    for (ULONG t = 0; t < m->dialog_count; ++t) {
      const DialogTemplate &d = m->dialogs[t];
      // Item 0 is the page's frame, not a control.
      for (USHORT i = 1; i < d.item_count; ++i) {
        const DialogItem &item = d.items[i];
        // Only buttons and static items are measured, so a field's text may be longer than the
        // field is wide.
        if (std::strcmp(item.window_class, WC_BUTTON) != 0 && std::strcmp(item.window_class, WC_STATIC) != 0) continue;
        EXPECT_LE(NeededWidth(item), item.cx) << "page " << d.id << " item " << i << ": \"" << item.text << "\"";
      }
    }
  }
}

// Strings that the Status page puts into its controls: the name label and
// the state words.
TEST(LanguageModule, status_page_strings_fit_the_fields_they_are_shown_in) {
  struct Shown {
    USHORT string_id;
    USHORT control_id;
  };
  // One control is paired with several strings, as its text changes while the program runs; each
  // has to fit.
  const Shown shown[] = {{kHostLabelString, kNameLabel},
                         {kGroupLabelString, kNameLabel},
                         {kWaitString, kStateField},
                         {kNotSetString, kStateField},
                         {kActiveString, kStateField}};
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  for (const ResourceModule *m : {ProgramResources(), german}) {
    const DialogTemplate *status = FindDialog(*m, kStatusPage);
    ASSERT_NE(status, nullptr);
    for (const Shown &s : shown) {
      const char *text = FindString(*m, s.string_id);
      const DialogItem *control = resource_test::FindItem(*status, s.control_id);
      ASSERT_NE(text, nullptr);
      ASSERT_NE(control, nullptr);
      EXPECT_LE(ShownLength(text) * 4, control->cx) << "string " << s.string_id << ": " << text;
    }
  }
}

// Template texts are in code page 437: beyond ASCII only letters that it has.
TEST(LanguageModule, template_texts_stay_within_code_page_437) {
  // Strings rather than characters, because a letter can take several bytes: in UTF-8 "ä" is C3
  // A4.
  const char *kAllowed[] = {"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß"};
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  for (ULONG t = 0; t < german->dialog_count; ++t) {
    const DialogTemplate &d = german->dialogs[t];
    for (USHORT i = 0; i < d.item_count; ++i) {
      const char *p = d.items[i].text;
      while (*p != '\0') {
        // Where char is signed, a byte from 0x80 up is negative and would pass for ASCII without
        // the cast.
        if (static_cast<unsigned char>(*p) < 0x80) {
          ++p;
          continue;
        }
        bool known = false;
        for (const char *letter : kAllowed) {
          if (std::strncmp(p, letter, std::strlen(letter)) == 0) {
            // Steps over the whole letter, so the next comparison does not begin in its middle.
            p += std::strlen(letter);
            known = true;
            break;
          }
        }
        // Has to be fatal: p has not moved past the unknown byte, and the loop would never end.
        ASSERT_TRUE(known) << "page " << d.id << " item " << i << ": " << d.items[i].text;
      }
    }
  }
}

}  // namespace
