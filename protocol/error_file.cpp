// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/error_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/base/atomic_file.h"
#include "platform/base/diagnose.h"
#include "state/client_state.h"

namespace {

constexpr std::size_t kChunkSize = 1024;
constexpr std::size_t kMaskLength = sizeof kErrorFileMask - 1;

// Says why the answer was not saved and leaves error in errno for the caller.
bool Refuse(const char *what, int error) {
  Diagnose("the answer could not be saved in %s: %s", ErrorFileName, what);
  errno = error;
  return false;
}

// The keys whose values are secrets in what a service may echo: the update
// request's password, and an HTTP Authorization header (the credentials of a
// request that carries them there). Keys are compared in any case.
struct SecretKey {
  std::string_view key;
  bool at_line_start;  // only where a line begins
  bool whole_line;     // the value runs to the line end, spaces and & among it
};
constexpr SecretKey kSecretKeys[] = {
    {"pass=", false, false},
    {"authorization:", true, true},
};
constexpr std::size_t LongestKey() {
  std::size_t longest = 0;
  for (const SecretKey &secret : kSecretKeys) longest = secret.key.size() > longest ? secret.key.size() : longest;
  return longest;
}
constexpr std::size_t kLongestKey = LongestKey();

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// A zero byte ends a value too: the answer's text ends there.
bool IsValueEnd(char c, bool whole_line) { return IsLineEnd(c) || (!whole_line && (c == '&' || c == ' ')); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The secret key that begins at data[at], or nullptr.
const SecretKey *SecretKeyAt(const char *data, std::size_t length, std::size_t at) {
  for (const SecretKey &secret : kSecretKeys) {
    if (length - at < secret.key.size()) continue;
    if (secret.at_line_start && at > 0 && data[at - 1] != '\n') continue;
    bool same = true;
    for (std::size_t i = 0; same && i < secret.key.size(); ++i) {
      const char c = data[at + i];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == secret.key[i];
    }
    if (same) return &secret;
  }
  return nullptr;
}

// The end of the value that begins at data[from].
std::size_t ValueEnd(const char *data, std::size_t length, std::size_t from, bool whole_line) {
  while (from < length && !IsValueEnd(data[from], whole_line)) ++from;
  return from;
}

// Where text ends when it stands at data[from], each of its bytes raw or as
// a percent escape in either case, a space also as "+"; 0 when it does not.
std::size_t EncodedTextEnd(const char *data, std::size_t length, std::size_t from, const char *text) {
  std::size_t at = from;
  for (const char *p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (length - at >= 3 && data[at] == '%' && HexDigit(data[at + 1]) >= 0 && HexDigit(data[at + 2]) >= 0 &&
        HexDigit(data[at + 1]) * 16 + HexDigit(data[at + 2]) == byte) {
      at += 3;
    } else if (at < length && (data[at] == *p || (*p == ' ' && data[at] == '+'))) {
      ++at;
    } else {
      return 0;
    }
  }
  return at;
}

// The end of the masked value of secret that begins at data[from]: the value
// to its end, and further where a masked text (the password, which may hold
// an & or a space itself) stands there whole, to the end of the value that it
// runs into.
std::size_t MaskedValueEnd(const char *data, std::size_t length, std::size_t from, const SecretKey &secret,
                           std::span<const char *const> masked) {
  std::size_t end = ValueEnd(data, length, from, secret.whole_line);
  for (const char *text : masked) {
    if (text[0] == '\0') continue;
    const std::size_t text_end = EncodedTextEnd(data, length, from, text);
    if (text_end > end) end = ValueEnd(data, length, text_end, secret.whole_line);
  }
  return end;
}

// Writes data in text mode through a small buffer, masked texts replaced.
bool WriteExpanded(AtomicFile &file, const char *data, std::size_t length, std::span<const char *const> masked) {
  // Room for a key and its mask, or for one expanded byte.
  static_assert(kLongestKey + kMaskLength <= kChunkSize && kChunkSize >= 2);
  char chunk[kChunkSize];
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < length) {
    if (used + kLongestKey + kMaskLength > sizeof chunk) {
      if (!file.Write(chunk, used)) return false;
      used = 0;
    }
    if (const SecretKey *secret = SecretKeyAt(data, length, i)) {
      // The key as it stands (no line end in it), then its value masked.
      std::memcpy(chunk + used, data + i, secret->key.size());
      used += secret->key.size();
      i += secret->key.size();
      const std::size_t end = MaskedValueEnd(data, length, i, *secret, masked);
      if (end > i) {
        std::memcpy(chunk + used, kErrorFileMask, kMaskLength);
        used += kMaskLength;
        i = end;
      }
      continue;
    }
    if (data[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = data[i++];
  }
  return file.Write(chunk, used);
}

}  // namespace

bool WriteErrorFile(const char *data, std::size_t length, std::span<const char *const> masked) {
  // What lies at the name is looked at first: a link or anything but an
  // ordinary file is left alone. A file is replaced by a new one, never
  // written into, so neither its links nor its mode carry over.
  struct stat there {};
  if (::fstatat(AT_FDCWD, ErrorFileName, &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(there.st_mode)) return Refuse("it is a symbolic link", ELOOP);
    if (!S_ISREG(there.st_mode)) {
      return Refuse("it is not an ordinary file", S_ISDIR(there.st_mode) ? EISDIR : EINVAL);
    }
  } else if (errno != ENOENT) {
    const int error = errno;
    return Refuse(std::strerror(error), error);
  }
  RemoveUnfinishedWrites(AT_FDCWD, ".", ErrorFileName, "a write of the error file");
  AtomicFile file;
  if (!file.Begin(AT_FDCWD, ErrorFileName) || !WriteExpanded(file, data, length, masked) || !file.Replace()) {
    const int error = errno;
    return Refuse(std::strerror(error), error);
  }
  return true;
}
