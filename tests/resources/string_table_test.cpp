// SPDX-License-Identifier: GPL-2.0-or-later
// The string tables of the program file and the German module, checked for
// what the program relies on: every string it loads is there and fits the
// buffer it is loaded into, the ids are sorted, and each logbook message has
// the conversions of its row in the result table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "tests/resources/resource_lookup.h"
#include "update/dyndns2_messages.h"
#include "update/log_provider_result.h"
#include "update/result_messages.h"

namespace {

using resource_test::Conversions;
using resource_test::FindString;
using resource_test::GermanModule;

/// The buffers the program loads its strings into, zero included.
constexpr std::size_t kNameBuffer = 40;      // title, tab texts, help window title
constexpr std::size_t kWordBuffer = 80;      // name label, state words, the window system's texts
constexpr std::size_t kMessageBuffer = 200;  // logbook formats
constexpr std::size_t kNoteBuffer = 256;     // the Service page's note line

struct LoadedString {
  USHORT id;
  std::size_t buffer;
};

// Every string the program loads, but the logbook messages (their ids come
// from the result table).
constexpr LoadedString kLoaded[] = {
    {kTitleString, kNameBuffer},
    {kUserPage, kNameBuffer},
    {kHostPage, kNameBuffer},
    {kStatusPage, kNameBuffer},
    {kHelpTitleString, kNameBuffer},
    {kHostLabelString, kWordBuffer},
    {kGroupLabelString, kWordBuffer},
    {kWaitString, kWordBuffer},
    {kNotSetString, kWordBuffer},
    {kActiveString, kWordBuffer},
    {kNextTryString, kMessageBuffer},
    {kFrameOpenString, kWordBuffer},
    {kFrameCloseString, kWordBuffer},
    {kFrameLanguageString, kWordBuffer},
    // The Service page, and the Host page's labels while a provider is set.
    {kServicePage, kNameBuffer},
    {kOwnServiceString, kWordBuffer},
    {kCustomProviderString, kWordBuffer},
    {kIpv6ModeStringBase + 0, kWordBuffer},
    {kIpv6ModeStringBase + 1, kWordBuffer},
    {kIpv6ModeStringBase + 2, kWordBuffer},
    {kClearTextString, kNoteBuffer},
    {kBadServerString, kNoteBuffer},
    {kBadPathString, kNoteBuffer},
    {kBadCheckIpString, kNoteBuffer},
    {kProviderProxyString, kWordBuffer},
    {kProviderNatString, kWordBuffer},
    // The Status page's IPv6 row.
    {kAddress6Label, kWordBuffer},
};

// The numbers of the results whose row the table could hold: each message id
// lies above kUnknownResultString and at most kResultStringBase + 99.
constexpr int kFirstResult = kUnknownResultString + 1 - kResultStringBase;
constexpr int kLastResult = 99;

/// The result whose row would hold number n: the program's own outcomes are
/// below 0, the service's statuses from 0 on.
UpdateResult ResultOfNumber(int n) { return n < 0 ? OwnResult(n) : UpdateResult{n}; }

/// True for the id of a logbook message: kUnknownResultString, or the id of
/// a row of the result table.
bool IsMessageId(USHORT id) {
  if (id == kUnknownResultString) return true;
  if (id < kFirstResult + kResultStringBase || id > kLastResult + kResultStringBase) return false;
  return FindResultMessage(ResultOfNumber(id - kResultStringBase)).id == id;
}

const LoadedString *FindLoaded(USHORT id) {
  for (const LoadedString &s : kLoaded)
    if (s.id == id) return &s;
  return nullptr;
}

class StringTableOfModule : public ::testing::TestWithParam<const char *> {
 protected:
  const ResourceModule &Module() const {
    if (std::strcmp(GetParam(), "german") != 0) return *ProgramResources();
    const ResourceModule *german = GermanModule();
    if (german == nullptr) ADD_FAILURE() << "no German module";
    return german != nullptr ? *german : *ProgramResources();
  }
};

TEST_P(StringTableOfModule, holds_every_string_the_program_loads) {
  const ResourceModule &m = Module();
  for (const LoadedString &s : kLoaded) {
    const char *text = FindString(m, s.id);
    ASSERT_NE(text, nullptr) << "id " << s.id;
    EXPECT_GT(std::strlen(text), 0u) << "id " << s.id;
  }
}

// A string that is neither loaded nor a message of the result table is one
// the program never shows.
TEST_P(StringTableOfModule, holds_no_string_the_program_never_loads) {
  const ResourceModule &m = Module();
  for (ULONG i = 0; i < m.string_count; ++i) {
    const USHORT id = m.strings[i].id;
    EXPECT_TRUE(FindLoaded(id) != nullptr || IsMessageId(id) || IsDyndns2MessageId(id) ||
                IsProviderFailureMessageId(id) || IsIpv6MessageId(id) || id == kProviderTroubleStopsString)
        << "id " << id;
  }
}

TEST_P(StringTableOfModule, ids_are_sorted_and_unique) {
  const ResourceModule &m = Module();
  for (ULONG i = 1; i < m.string_count; ++i) EXPECT_LT(m.strings[i - 1].id, m.strings[i].id) << "at index " << i;
}

TEST_P(StringTableOfModule, texts_fit_the_buffers_they_are_loaded_into) {
  const ResourceModule &m = Module();
  for (ULONG i = 0; i < m.string_count; ++i) {
    const StringResource &s = m.strings[i];
    const LoadedString *loaded = FindLoaded(s.id);
    const std::size_t buffer = loaded != nullptr ? loaded->buffer : kMessageBuffer;
    EXPECT_LT(std::strlen(s.text), buffer) << "id " << s.id << ": " << s.text;
  }
}

// A format whose conversions differ from its row is never used: the program
// falls back to its own text, or, in the program file itself, has none.
TEST_P(StringTableOfModule, every_row_of_the_result_table_has_a_message_with_its_conversions) {
  const ResourceModule &m = Module();
  for (int number = kFirstResult; number <= kLastResult; ++number) {
    const ResultMessage &row = FindResultMessage(ResultOfNumber(number));
    const char *text = FindString(m, row.id);
    ASSERT_NE(text, nullptr) << "result " << number << " id " << row.id;
    EXPECT_TRUE(FormatMatchesMessage(text, row)) << "id " << row.id << ": " << text;
  }
}

// A line whose result carries no error number leaves the error text out with
// its parentheses: every message that names one has it last, as " (%s)".
TEST_P(StringTableOfModule, every_error_text_stands_last_in_parentheses) {
  const ResourceModule &m = Module();
  for (int number = kFirstResult; number <= kLastResult; ++number) {
    const ResultMessage &row = FindResultMessage(ResultOfNumber(number));
    if (row.arg_count == 0 || row.args[row.arg_count - 1] != MessageArg::kErrorText) continue;
    const std::string text = FindString(m, row.id);
    const std::size_t at = text.rfind(" (%s)");
    ASSERT_NE(at, std::string::npos) << "id " << row.id << ": " << text;
    EXPECT_EQ(text.find('%', at + 3), std::string::npos) << "id " << row.id << ": " << text;
  }
}

// A message id in the place of a result without a row would be taken for its
// message; such results must reach kUnknownResultString.
TEST_P(StringTableOfModule, results_without_a_row_have_no_message_id) {
  const ResourceModule &m = Module();
  for (int number = kFirstResult; number <= kLastResult; ++number) {
    if (FindResultMessage(ResultOfNumber(number)).id != kUnknownResultString) continue;
    EXPECT_EQ(FindString(m, static_cast<USHORT>(kResultStringBase + number)), nullptr) << "result " << number;
  }
}

TEST_P(StringTableOfModule, next_try_line_takes_one_text) {
  const char *text = FindString(Module(), kNextTryString);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Conversions(text), "s");
}

// The IPv6 lines: the missing address names the interface and the reasons,
// the line of an IPv4 update without IPv6 embeds that line, and each reason
// and refusal name is plain text.
TEST_P(StringTableOfModule, ipv6_lines_and_reasons_take_their_texts) {
  const ResourceModule &m = Module();
  const auto conversions = [&m](USHORT id) {
    const char *text = FindString(m, id);
    return text == nullptr ? std::string("missing") : Conversions(text);
  };
  EXPECT_EQ(conversions(kNoIpv6AddressString), "ss");
  EXPECT_EQ(conversions(kIpv4OnlyUpdatedString), "s");
  for (USHORT id = kNoIpv6AtAllString; id <= kLastIpv6RefusalString; ++id) {
    if (!IsIpv6MessageId(id)) continue;
    EXPECT_EQ(conversions(id), "") << "id " << id;
  }
}

INSTANTIATE_TEST_SUITE_P(StringTable, StringTableOfModule, ::testing::Values("program", "german"),
                         [](const ::testing::TestParamInfo<const char *> &param) { return std::string(param.param); });

// The language Qt's own texts follow, and the tray menu, come from the module.
TEST(StringTable, german_module_names_its_language_and_the_tray_menu) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  struct Case {
    USHORT id;
    const char *text;
  };
  const Case cases[] = {{kFrameOpenString,
                         "\xC3\x96"
                         "ffnen"},
                        {kFrameCloseString,
                         "Schlie\xC3\x9F"
                         "en"},
                        {kFrameLanguageString, "de"}};
  for (const Case &c : cases) EXPECT_STREQ(FindString(*german, c.id), c.text) << c.id;
}

}  // namespace
