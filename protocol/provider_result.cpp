// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/provider_result.h"

// The range tests come before the decoding because CodeOfResult and OutcomeOfResult each hold only
// for their own kind of result. A result of neither kind, such as a plain success, gives false.
bool IsProviderPassingFault(UpdateResult result) {
  if (result == ResultCheckIpNoAddress || result == ResultNoIpv6Address) return true;
  if (IsProviderAnswer(result)) return KindOf(CodeOfResult(result)) == Dyndns2Kind::kProviderTrouble;
  if (!IsHttpsFailure(result)) return false;
  switch (OutcomeOfResult(result)) {
    case KIVRO_HTTPS_NO_SUCH_HOST:
    case KIVRO_HTTPS_CONNECT_FAILED:
    case KIVRO_HTTPS_TIMED_OUT:
    case KIVRO_HTTPS_CERT_EXPIRED:
    case KIVRO_HTTPS_CERT_NOT_YET_VALID:
    case KIVRO_HTTPS_CERT_UNKNOWN_ISSUER:
    case KIVRO_HTTPS_CERT_WRONG_NAME:
    case KIVRO_HTTPS_CERT_INVALID:
    case KIVRO_HTTPS_TLS_FAILED:
    case KIVRO_HTTPS_PROXY_FAILED:
    case KIVRO_HTTPS_TRANSFER_FAILED:
    case KIVRO_HTTPS_NO_MEMORY: return true;
    // An outcome not listed above counts as lasting, so a new HTTPS outcome is not tried again
    // until it gets a case here.
    default: return false;
  }
}

std::uint32_t LeastRetrySeconds(UpdateResult result) {
  const bool trouble = IsProviderAnswer(result) && KindOf(CodeOfResult(result)) == Dyndns2Kind::kProviderTrouble;
  return trouble ? kProviderTroubleMinutes * 60u : 0u;
}

UpdateResult ResultOfAnswer(const Dyndns2Answer &answer) {
  const Dyndns2Outcome *trouble = nullptr;
  for (int i = 0; i < answer.count; ++i) {
    const Dyndns2Kind kind = KindOf(answer.outcomes[i].code);
    // A final code wins even behind a trouble already noted: for a success, a trouble and a final
    // code in that order, the third decides.
    if (kind == Dyndns2Kind::kFinal) return ResultOfCode(answer.outcomes[i].code);
    if (kind == Dyndns2Kind::kProviderTrouble && trouble == nullptr) trouble = &answer.outcomes[i];
  }
  return ResultOfCode(trouble != nullptr ? trouble->code : answer.outcomes[0].code);
}
