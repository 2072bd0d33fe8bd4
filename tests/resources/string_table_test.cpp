// The string tables: every id the program loads, with its exact English text,
// and the limits of the buffers the program reads them into.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/program_resources.h"
#include "tests/resources/resource_lookup.h"

namespace {

using resource_test::FindString;
using resource_test::GermanModule;

struct StringCase {
  USHORT id;
  const char *text;
};

// Every string the program loads: title, tabs, labels, help title, state
// words and one message per result.
const StringCase kEnglish[] = {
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
    {302, "Next try at %s."},
    // The window system's own texts: the tray menu and Qt's language.
    {310, "Open"},
    {311, "Close"},
    {312, "en"},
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

TEST(StringTable, program_file_holds_every_id_with_its_exact_text) {
  const ResourceModule &m = *ProgramResources();
  for (const StringCase &c : kEnglish) {
    const char *text = FindString(m, c.id);
    ASSERT_NE(text, nullptr) << "id " << c.id;
    EXPECT_STREQ(text, c.text) << "id " << c.id;
  }
  EXPECT_EQ(m.string_count, std::size(kEnglish)) << "a string the program never loads";
}

TEST(StringTable, german_module_names_its_language_and_the_tray_menu) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  const StringCase cases[] = {{kFrameOpenString,
                               "\xC3\x96"
                               "ffnen"},
                              {kFrameCloseString,
                               "Schlie\xC3\x9F"
                               "en"},
                              {kFrameLanguageString, "de"}};
  for (const StringCase &c : cases) EXPECT_STREQ(FindString(*german, c.id), c.text) << c.id;
}

TEST(StringTable, german_module_holds_every_id_the_program_loads) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  for (const StringCase &c : kEnglish) {
    const char *text = FindString(*german, c.id);
    ASSERT_NE(text, nullptr) << "id " << c.id;
    EXPECT_GT(std::strlen(text), 0u) << "id " << c.id;
  }
}

// Results without a message of their own (status 5, 13 to 98, 100 and above,
// -16 and below) must reach message 375; an id in their place would be taken
// for their message.
TEST(StringTable, results_without_a_row_have_no_message_id) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  for (const ResourceModule *m : {ProgramResources(), german}) {
    EXPECT_EQ(FindString(*m, 405), nullptr);
    for (USHORT id = 413; id <= 498; ++id) EXPECT_EQ(FindString(*m, id), nullptr) << id;
    for (USHORT id = 376; id <= 384; ++id) EXPECT_EQ(FindString(*m, id), nullptr) << id;
  }
}

TEST(StringTable, ids_are_sorted_and_unique_in_both_modules) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  for (const ResourceModule *m : {ProgramResources(), german}) {
    for (ULONG i = 1; i < m->string_count; ++i) EXPECT_LT(m->strings[i - 1].id, m->strings[i].id) << "at index " << i;
  }
}

// Each text must fit the buffer it is loaded into, zero included: 40 bytes for
// the title, the tab texts and the help window title, 80 for the name label
// and the state words, 200 for a message.
TEST(StringTable, texts_fit_the_buffers_they_are_loaded_into) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  for (const ResourceModule *m : {ProgramResources(), german}) {
    for (ULONG i = 0; i < m->string_count; ++i) {
      const StringResource &s = m->strings[i];
      std::size_t buffer = 200;
      if (s.id == 256 || s.id == 260 || s.id == 268 || s.id == 270 || s.id == 290)
        buffer = 40;
      else if (s.id < 375)
        buffer = 80;
      EXPECT_LT(std::strlen(s.text), buffer) << "id " << s.id << ": " << s.text;
    }
  }
}

}  // namespace
