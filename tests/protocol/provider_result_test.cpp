// SPDX-License-Identifier: GPL-2.0-or-later
// A provider's outcomes as the program's results: their own range, which are
// passing faults and how soon they are tried again, and the one result of an
// answer for several names.
#include "protocol/provider_result.h"

#include <gtest/gtest.h>

#include "platform/https/https_client.h"

namespace {

TEST(ProviderResult, outcomes_stay_apart_from_every_service_status_and_own_outcome) {
  for (int code = 0; code <= static_cast<int>(Dyndns2Code::kNoAnswer); ++code) {
    const UpdateResult r = ResultOfCode(static_cast<Dyndns2Code>(code));
    EXPECT_TRUE(IsOwnResult(r));
    EXPECT_TRUE(IsProviderAnswer(r));
    EXPECT_FALSE(IsOwnFailure(r)) << "an answer is no failure found here: a close does not drop it";
    EXPECT_EQ(CodeOfResult(r), static_cast<Dyndns2Code>(code));
    EXPECT_EQ(IsUpdateSuccess(r), KindOf(static_cast<Dyndns2Code>(code)) == Dyndns2Kind::kSuccess) << code;
  }
  for (int outcome = KIVRO_HTTPS_BAD_REQUEST; outcome <= KIVRO_HTTPS_NO_MEMORY; ++outcome) {
    const UpdateResult r = HttpsFailureResult(outcome);
    EXPECT_TRUE(IsHttpsFailure(r));
    EXPECT_TRUE(IsOwnFailure(r)) << "a transfer cut by the close is dropped as our own service's";
    EXPECT_EQ(OutcomeOfResult(r), outcome);
    EXPECT_FALSE(IsUpdateSuccess(r));
  }
  for (const UpdateResult r : {StatusAlreadySet, StatusSet, StatusClientDisabled, ResultOk, ResultNoStatus,
                               ResultPasswordUnreadable, UpdateResult{-250}, UpdateResult{100}})
    EXPECT_FALSE(IsProviderResult(r)) << r;
}

TEST(ProviderResult, the_providers_trouble_waits_thirty_minutes_and_a_refused_certificate_is_passing) {
  const struct {
    UpdateResult result;
    bool passing;
    std::uint32_t least;
  } cases[] = {
      {ResultOfCode(Dyndns2Code::kDnsErr), true, 1800},
      {ResultOfCode(Dyndns2Code::kServerTrouble), true, 1800},
      {ResultOfCode(Dyndns2Code::kHttpServerError), true, 1800},
      {ResultOfCode(Dyndns2Code::kHttpThrottled), true, 1800},
      {ResultOfCode(Dyndns2Code::kBadAuth), false, 0},
      {ResultOfCode(Dyndns2Code::kHttpDenied), false, 0},
      {ResultOfCode(Dyndns2Code::kUnknown), false, 0},
      {ResultOfCode(Dyndns2Code::kNoAnswer), false, 0},
      {HttpsFailureResult(KIVRO_HTTPS_CERT_EXPIRED), true, 0},
      {HttpsFailureResult(KIVRO_HTTPS_CERT_NOT_YET_VALID), true, 0},
      {HttpsFailureResult(KIVRO_HTTPS_CERT_UNKNOWN_ISSUER), true, 0},
      {HttpsFailureResult(KIVRO_HTTPS_CERT_WRONG_NAME), true, 0},
      {HttpsFailureResult(KIVRO_HTTPS_TIMED_OUT), true, 0},
      {HttpsFailureResult(KIVRO_HTTPS_CONNECT_FAILED), true, 0},
      {HttpsFailureResult(KIVRO_HTTPS_PLAIN_REFUSED), false, 0},
      {HttpsFailureResult(KIVRO_HTTPS_CA_FILE_UNUSABLE), false, 0},
      {HttpsFailureResult(KIVRO_HTTPS_BAD_REQUEST), false, 0},
      {HttpsFailureResult(kHttpsNoModule), false, 0},
      {ResultCheckIpNoAddress, true, 0},
      {ResultProviderUnusable, false, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(IsProviderPassingFault(c.result), c.passing) << ResultNumber(c.result);
    EXPECT_EQ(LeastRetrySeconds(c.result), c.least) << ResultNumber(c.result);
  }
}

Dyndns2Answer AnswerOf(std::initializer_list<Dyndns2Code> codes) {
  Dyndns2Answer answer{};
  for (const Dyndns2Code code : codes) answer.outcomes[answer.count++].code = code;
  return answer;
}

TEST(ProviderResult, an_answer_is_decided_by_a_final_name_first_then_the_providers_trouble) {
  using C = Dyndns2Code;
  const struct {
    Dyndns2Answer answer;
    C decided;
  } cases[] = {
      {AnswerOf({C::kGood}), C::kGood},
      {AnswerOf({C::kNochg, C::kGood}), C::kNochg},
      {AnswerOf({C::kGood, C::kDnsErr}), C::kDnsErr},
      {AnswerOf({C::kDnsErr, C::kNoHost}), C::kNoHost},
      {AnswerOf({C::kGood, C::kServerTrouble, C::kDnsErr}), C::kServerTrouble},
      {AnswerOf({C::kGood, C::kGood, C::kUnknown}), C::kUnknown},
  };
  for (const auto &c : cases) EXPECT_EQ(ResultOfAnswer(c.answer), ResultOfCode(c.decided));
}

}  // namespace
