// SPDX-License-Identifier: GPL-2.0-or-later
// The status of an update answer: ScanStatus against a plain reading of the
// same bytes, then the whole SendUpdate over a loopback transaction whose
// answer is the fuzzed bytes: its result, the error file, and a buffer that
// keeps nothing of the request behind the answer.
//
// Input: as fuzz::RunAnswerInput reads it, a byte that chooses how the answer
// arrives, then the answer.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "protocol/answer_parse.h"
#include "protocol/error_file.h"
#include "protocol/update_request.h"
#include "state/client_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

fuzz::AnswerSeam seam;

// The status as the answer states it: the number behind the first
// "status=", read with strtoll and held inside 32 bits.
bool PlainStatus(std::string_view bytes, std::int32_t *status) {
  const std::size_t at = bytes.find("status=");
  if (at == std::string_view::npos) return false;
  const std::string rest(bytes.substr(at + 7));  // c_str() ends at the first zero
  const long long value = std::strtoll(rest.c_str(), nullptr, 10);
  *status = static_cast<std::int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
  return true;
}

// The error file's expected content: every LF written as CR LF.
std::string Expanded(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The error file's text of an answer: the value behind each "pass=" (in any
// case), to the next &, space, line end or zero byte, and the value behind an
// "Authorization:" that begins a line, to the line end, masked. The password
// here holds none of those, so it reaches no further.
std::string Masked(std::string_view bytes) {
  const auto lower = [&bytes](std::size_t at, std::size_t n) {
    std::string text(bytes.substr(at, n));
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t key = 0;
    std::string_view ends;
    if (lower(i, 5) == "pass=") {
      key = 5;
      ends = std::string_view("& \r\n\0", 5);
    } else if ((i == 0 || bytes[i - 1] == '\n') && lower(i, 14) == "authorization:") {
      key = 14;
      ends = std::string_view("\r\n\0", 3);
    }
    if (key == 0) {
      out += bytes[i++];
      continue;
    }
    out += bytes.substr(i, key);
    i += key;
    const std::size_t end = bytes.find_first_of(ends, i);
    const std::size_t value_end = end == std::string_view::npos ? bytes.size() : end;
    if (value_end > i) out += kErrorFileMask;
    i = value_end;
  }
  return out;
}

std::string ReadErrorFile(bool *exists) {
  std::ifstream in(ErrorFileName, std::ios::binary);
  *exists = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CheckScan(std::string_view answer) {
  std::string bytes(answer);
  bytes += '\0';
  std::int32_t expected = 0;
  const bool found = PlainStatus(bytes, &expected);
  std::int32_t status = 12345;
  if (ScanStatus(bytes.data(), static_cast<std::int32_t>(bytes.size()), &status) != found)
    fuzz::Fail("ScanStatus %s a status", found ? "missed" : "invented");
  if (found && status != expected) fuzz::Fail("ScanStatus read %d, the answer says %d", status, expected);
}

void CheckSendUpdate(std::string_view answer, std::size_t piece, int fail_error) {
  unlink(ErrorFileName);
  seam.Play(answer, piece, fail_error);
  const UpdateResult result = SendUpdate("home.example.test", seam.port());
  if (seam.request().rfind("GET http://127.0.0.1/update.php?", 0) != 0) fuzz::Fail("no update request was sent");
  // Nothing of the request, which holds the password, is left behind the
  // answer; after a failed transfer nothing at all.
  const std::size_t kept = answer.size() < kAnswerCapacity ? answer.size() : kAnswerCapacity;
  for (std::size_t i = fail_error != 0 ? 0 : kept; i < kRequestBufferSize; ++i)
    if (ClientState.RequestBuffer[i] != '\0') fuzz::Fail("byte %zu of the buffer outlived the transaction", i);

  bool file_exists = false;
  const std::string file = ReadErrorFile(&file_exists);
  if (fail_error != 0) {
    if (result != ResultReadTimedOut) fuzz::Fail("a failed receive gave %lld", static_cast<long long>(result));
    if (file_exists) fuzz::Fail("a failed receive wrote the error file");
    return;
  }
  std::string received(answer.substr(0, kept));
  received += '\0';
  std::int32_t expected = 0;
  if (PlainStatus(received, &expected)) {
    if (result != expected)
      fuzz::Fail("SendUpdate gave %lld, the answer says %d", static_cast<long long>(result), expected);
    if (file_exists) fuzz::Fail("an answer with a status wrote the error file");
    return;
  }
  if (result != ResultNoStatus) fuzz::Fail("an answer without a status gave %lld", static_cast<long long>(result));
  if (!file_exists) fuzz::Fail("an answer without a status wrote no error file");
  if (file != Expanded(Masked(received))) fuzz::Fail("the error file does not hold the answer");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const std::string folder = fuzz::MakePrivateFolder("status");
  if (chdir(folder.c_str()) != 0) fuzz::Fail("cannot enter %s", folder.c_str());
  setenv("KIVRO_NET_TIMEOUT", "2", 1);
  net::SetBlockingCheck(StateLockHeld);
  std::snprintf(ServiceHost, sizeof ServiceHost, "%s", "127.0.0.1");
  CopyText(ClientState.Login, "alice");
  CopyText(ClientState.Password, "s3cret");
  CopyText(ClientState.CurrentAddress, "203.0.113.7");
  seam.Open();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::RunAnswerInput(data, size, kAnswerCapacity, CheckScan, CheckSendUpdate);
  return 0;
}
