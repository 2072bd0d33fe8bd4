// SPDX-License-Identifier: GPL-2.0-or-later
// The visible address: LastLine against a plain reading of the same bytes,
// then the whole QueryVisibleAddress over a loopback transaction whose answer
// is the fuzzed bytes. The address is the text behind the last LF of the
// kept answer (its first 8190 bytes, up to a zero byte); a last line longer
// than 15 characters or not UTF-8, or no LF, fails with -13 and leaves "---".
//
// Input: as fuzz::RunAnswerInput reads it, a byte that chooses how the answer
// arrives, then the answer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "protocol/answer_parse.h"
#include "protocol/visible_address.h"
#include "state/client_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

fuzz::AnswerSeam seam;

void CheckLastLine(std::string_view answer) {
  std::string bytes(answer);
  bytes += '\0';
  const std::string_view text(bytes.c_str());
  const std::size_t lf = text.rfind('\n');
  const char *line = LastLine(bytes.c_str());
  if (lf == std::string_view::npos) {
    if (line != nullptr) fuzz::Fail("LastLine found a line end in a text without one");
  } else if (line != bytes.c_str() + lf + 1) {
    fuzz::Fail("LastLine does not point behind the last LF");
  }
}

void CheckQuery(std::string_view answer, std::size_t piece, int fail_error) {
  char *out = ClientState.NatAddress;
  std::memset(out, 'X', kAddressSize);
  ClientState.RequestBuffer[kRequestBufferSize - 1] = 'Z';
  seam.Play(answer, piece, fail_error);
  const UpdateResult result = QueryVisibleAddress(out, seam.port());
  if (ClientState.RequestBuffer[kRequestBufferSize - 1] != 'Z') fuzz::Fail("the buffer's last byte was written");
  if (seam.request() != "GET http://127.0.0.1/ip.php HTTP/1.0\nUser-Agent: OS/2 QEV 1.0.0\n\n")
    fuzz::Fail("the address request was not sent as it is");
  if (strnlen(out, kAddressSize) == kAddressSize) fuzz::Fail("the address text has no end");

  UpdateResult expected = ResultOk;
  std::string address = NoAddress;
  if (fail_error != 0) {
    expected = ResultReadTimedOut;
  } else {
    const std::string kept(answer.substr(0, kAnswerCapacity));
    const std::string_view text(kept.c_str());
    const std::size_t lf = text.rfind('\n');
    if (lf == std::string_view::npos || text.size() - lf - 1 > 15 || !fuzz::IsUtf8(text.substr(lf + 1))) {
      expected = ResultNoVisibleAddress;
    } else {
      address = std::string(text.substr(lf + 1));
    }
  }
  if (result != expected)
    fuzz::Fail("QueryVisibleAddress gave %lld, expected %lld", static_cast<long long>(result),
               static_cast<long long>(expected));
  if (address != out) fuzz::Fail("QueryVisibleAddress left \"%s\", expected \"%s\"", out, address.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("KIVRO_NET_TIMEOUT", "2", 1);
  net::SetBlockingCheck(StateLockHeld);
  std::snprintf(ServiceHost, sizeof ServiceHost, "%s", "127.0.0.1");
  seam.Open();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::RunAnswerInput(data, size, kAnswerCapacity, CheckLastLine, CheckQuery);
  return 0;
}
