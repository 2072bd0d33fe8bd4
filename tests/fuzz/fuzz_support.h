// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the fuzz targets: a loud failure that libFuzzer reports
// as a crash, a private folder, the count of open descriptors, a loopback
// seam that plays fuzzed answer bytes into a real transaction, and the entry
// body of the targets whose input is such an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/net.h"

namespace fuzz {

/// Prints the message and aborts, so the fuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

/// A fresh folder under /dev/shm (else $TMPDIR, else /tmp), removed when the
/// process exits (a crash leaves it for a look).
std::string MakePrivateFolder(const char *name);

/// The number of descriptors open in this process.
int OpenDescriptors();

/// Fails, listing the open descriptors, unless count are open.
void ExpectDescriptors(int count);

/// True when text is well-formed UTF-8: each sequence decodes to a code
/// point of its own length's range, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text);

/// The names in folder (not . and ..).
std::size_t CountEntries(const std::string &folder, std::string *names);

/// A transaction against a loopback listener whose answer bytes come from
/// the fuzzer: the connect is real (127.0.0.1, a port of its own), the
/// request is taken by Send and the peer is reset at once, and Recv hands
/// out the answer in pieces, then reports the close (or a failure).
class AnswerSeam : public net::SocketEnv {
 public:
  /// Listens and installs the seam. The port is the one to ask on.
  void Open();
  int port() const { return port_; }

  /// The next transaction's answer: pieces of piece bytes (0: all at once),
  /// then a close, or a failed receive with fail_error when it is not 0.
  void Play(std::string_view answer, std::size_t piece, int fail_error);

  /// The request of the last transaction.
  const std::string &request() const { return request_; }

  int Send(int s, const char *data, int length, int flags) override;
  int Recv(int s, char *buffer, int length, int flags) override;

 private:
  void ResetPending();

  int listener_ = -1;
  int port_ = 0;
  std::string_view answer_;
  std::size_t offset_ = 0;
  std::size_t piece_ = 0;
  int fail_error_ = 0;
  std::string request_;
};

/// The checks of an answer target: one of the answer's bytes alone, and one
/// of a transaction that plays them (AnswerSeam::Play's arguments).
using AnswerBytesCheck = void (*)(std::string_view answer);
using AnswerTransactionCheck = void (*)(std::string_view answer, std::size_t piece, int fail_error);

/// One input of an answer target. Its first byte chooses how the answer
/// arrives (0: in one piece; 255: in one piece, then the receive fails with
/// SOCEWOULDBLOCK; else pieces of that many bytes), the rest is the answer.
/// Runs check_bytes, then check_transaction, and fails when a descriptor is
/// left open. A receive fails after the answer only when the answer is
/// shorter than capacity (the bytes a transaction keeps): a full buffer ends
/// the transfer before it, so such an input plays in pieces of 255.
void RunAnswerInput(const std::uint8_t *data, std::size_t size, std::size_t capacity, AnswerBytesCheck check_bytes,
                    AnswerTransactionCheck check_transaction);

}  // namespace fuzz
