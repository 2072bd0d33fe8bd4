// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/fuzz/fuzz_support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fuzz {

// Ends in abort, which the fuzzer takes as a crash of the current input. Exit handlers do not run
// then, so folders of MakePrivateFolder stay behind after a failure.
void Fail(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("fuzz: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}

std::string MakePrivateFolder(const char *name) {
  std::string base = "/dev/shm";
  if (access(base.c_str(), W_OK) != 0) {
    const char *tmp = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over, as the folder's path would then depend on the working
    // directory.
    base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  }
  std::string folder = base + "/kivro-fuzz-" + name + ".XXXXXX";
  // mkdtemp writes the unique name over the X's in place, so folder holds the real path
  // afterwards.
  if (mkdtemp(folder.data()) == nullptr) Fail("cannot create a folder under %s", base.c_str());
  static std::vector<std::string> folders;
  // The handler is registered once, at the first call. The vector is constructed before that, and
  // so destroyed only after the handler has walked it.
  if (folders.empty()) {
    std::atexit([] {
      std::error_code ignored;
      for (const std::string &f : folders) std::filesystem::remove_all(f, ignored);
    });
  }
  folders.push_back(folder);
  return folder;
}

int OpenDescriptors() {
  DIR *dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent *entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the descriptor of the listing itself
}

// The second listing runs only on a mismatch and shows where each descriptor points; the listing's
// own descriptor appears in it too.
void ExpectDescriptors(int count) {
  if (OpenDescriptors() == count) return;
  std::string text;
  DIR *dir = opendir("/proc/self/fd");
  if (dir == nullptr) Fail("a descriptor was left open");
  while (dirent *entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    char target[256] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no terminator; the zeroed array and the byte held back supply it.
    if (readlink(link.c_str(), target, sizeof target - 1) < 0) std::snprintf(target, sizeof target, "?");
    text += std::string(entry->d_name) + " -> " + target + "\n";
  }
  closedir(dir);
  Fail("a descriptor was left open:\n%s", text.c_str());
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xE0) == 0xC0 ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                         : (lead & 0xF8) == 0xF0 ? 4
                                                 : 0;
    // Length 0 means a stray continuation byte or a lead of 0xF8 and up; the other test catches a
    // sequence cut off by the end of the text.
    if (length == 0 || i + length > text.size()) return false;
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes.
    // E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 AF, which decodes to 0x2F though two bytes must give at
    // least 0x80, as well as surrogates and values above Unicode's last.
    if (code < kLowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::size_t CountEntries(const std::string &folder, std::string *names) {
  names->clear();
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) Fail("cannot list %s", folder.c_str());
  std::size_t count = 0;
  while (dirent *entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    ++count;
    *names += entry->d_name;
    *names += ' ';
  }
  closedir(dir);
  return count;
}

void AnswerSeam::Open() {
  // Non-blocking, so that the accept loop of ResetPending ends when no connection is waiting.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    // The bind asked for port 0, so the system picked a free one and getsockname has put it into
    // address.
    Fail("cannot listen on the loopback: %s", std::strerror(errno));
  }
  port_ = ntohs(address.sin_port);
  net::SetSocketEnv(this);
}

// Rewinds the seam for another exchange. A piece of 0 sets no limit on a read, and a fail_error of
// 0 ends the answer with an orderly close.
void AnswerSeam::Play(std::string_view answer, std::size_t piece, int fail_error) {
  answer_ = answer;
  offset_ = 0;
  piece_ = piece;
  fail_error_ = fail_error;
  request_.clear();
}

// Takes the connection the client just made off the listener and resets it,
// so no socket is left waiting in TIME_WAIT and the loopback's ports last.
void AnswerSeam::ResetPending() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Lingering for zero seconds makes close send a reset.
    const linger abort_now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
    ::close(fd);
  }
}

// Nothing goes over the wire: the bytes are kept in request_ and reported as sent in full.
int AnswerSeam::Send(int /*s*/, const char *data, int length, int /*flags*/) {
  ResetPending();
  request_.append(data, static_cast<std::size_t>(length));
  return length;
}

// Hands out the smallest of what is left, the piece and the buffer: ten bytes in pieces of four
// come as 4, 4 and 2. The next call gives 0, or -1 with the error set.
int AnswerSeam::Recv(int /*s*/, char *buffer, int length, int /*flags*/) {
  if (offset_ == answer_.size()) {
    if (fail_error_ == 0) return 0;
    net::SetSockErrno(fail_error_);
    return -1;
  }
  std::size_t n = answer_.size() - offset_;
  if (piece_ != 0 && n > piece_) n = piece_;
  if (n > static_cast<std::size_t>(length)) n = static_cast<std::size_t>(length);
  std::memcpy(buffer, answer_.data() + offset_, n);
  offset_ += n;
  return static_cast<int>(n);
}

void RunAnswerInput(const std::uint8_t *data, std::size_t size, std::size_t capacity, AnswerBytesCheck check_bytes,
                    AnswerTransactionCheck check_transaction) {
  if (size == 0) return;
  // Counted for each input: the fuzzer itself opens descriptors between inputs.
  const int descriptors = OpenDescriptors();
  const std::string_view answer(reinterpret_cast<const char *>(data + 1), size - 1);
  check_bytes(answer);
  // The first byte is the piece size, but 255 with an answer shorter than capacity means unlimited
  // pieces and an error at the end. With a longer answer 255 is a plain piece size.
  const bool fails = data[0] == 255 && answer.size() < capacity;
  check_transaction(answer, fails ? 0 : data[0], fails ? net::SOCEWOULDBLOCK : 0);
  ExpectDescriptors(descriptors);
}

}  // namespace fuzz
