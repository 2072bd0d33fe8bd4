// SPDX-License-Identifier: GPL-2.0-or-later
// The messages of a provider's request without an answer, and of its trouble
// not tried again, in the program file and the German module: each is there
// with exactly its conversions, and the final ones say that updating stops.
#include <gtest/gtest.h>

#include <string>

#include "platform/https/https_module.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "tests/resources/resource_lookup.h"
#include "update/log_provider_result.h"
#include "update/result_messages.h"

namespace {

using resource_test::FindString;
using resource_test::GermanModule;

TEST(ProviderStrings, both_modules_hold_every_message_with_its_conversions) {
  const ResourceModule *german = GermanModule();
  ASSERT_NE(german, nullptr);
  const ResultMessage two_texts{0, 0, 2, {MessageArg::kName, MessageArg::kName}};
  for (const ResourceModule *m : {ProgramResources(), german}) {
    for (unsigned short id = kProviderFailureStringBase + KIVRO_HTTPS_BAD_REQUEST; id <= kCheckIpNoAddressString;
         ++id) {
      ASSERT_TRUE(IsProviderFailureMessageId(id));
      const char *text = FindString(*m, id);
      ASSERT_NE(text, nullptr) << "id " << id;
      EXPECT_TRUE(FormatMatchesMessage(text, two_texts)) << "id " << id << ": " << text;
    }
    const char *stops = FindString(*m, kProviderTroubleStopsString);
    ASSERT_NE(stops, nullptr);
    EXPECT_TRUE(Dyndns2FormatMatches(stops, ProviderTroubleStopsMessage())) << stops;
  }
}

TEST(ProviderStrings, a_request_that_cannot_be_sent_as_configured_says_that_updating_stops) {
  for (const unsigned short id :
       {static_cast<unsigned short>(kProviderFailureStringBase + KIVRO_HTTPS_PLAIN_REFUSED),
        static_cast<unsigned short>(kProviderFailureStringBase + KIVRO_HTTPS_CA_FILE_UNUSABLE), kNoHttpsModuleString,
        kProviderUnusableString, kProviderTroubleStopsString}) {
    const std::string text = FindString(*ProgramResources(), id);
    EXPECT_NE(text.find("background updating stops"), std::string::npos) << id << ": " << text;
  }
}

}  // namespace
