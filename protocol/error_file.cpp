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

// The key whose value is the password in the update request.
constexpr std::string_view kPasswordKey = "pass=";

// A zero byte ends a value too: the answer's text ends there.
bool IsValueEnd(char c) { return c == '&' || c == ' ' || c == '\r' || c == '\n' || c == '\0'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when data[at] begins the password key, in any case.
bool IsPasswordKeyAt(const char *data, std::size_t length, std::size_t at) {
  if (length - at < kPasswordKey.size()) return false;
  for (std::size_t i = 0; i < kPasswordKey.size(); ++i) {
    const char c = data[at + i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kPasswordKey[i]) return false;
  }
  return true;
}

// The end of the value that begins at data[from]: the next &, space or line
// end, or the end of the data.
std::size_t ValueEnd(const char *data, std::size_t length, std::size_t from) {
  while (from < length && !IsValueEnd(data[from])) ++from;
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

// The end of the masked value behind the password key whose value begins at
// data[from]: the value to its end, and further where a masked text (the
// password, which may hold an & or a space itself) stands there whole, to the
// end of the value that it runs into.
std::size_t MaskedValueEnd(const char *data, std::size_t length, std::size_t from,
                           std::span<const char *const> masked) {
  std::size_t end = ValueEnd(data, length, from);
  for (const char *text : masked) {
    if (text[0] == '\0') continue;
    const std::size_t text_end = EncodedTextEnd(data, length, from, text);
    if (text_end > end) end = ValueEnd(data, length, text_end);
  }
  return end;
}

// Writes data in text mode through a small buffer, masked texts replaced.
bool WriteExpanded(AtomicFile &file, const char *data, std::size_t length, std::span<const char *const> masked) {
  // Room for the key and its mask, or for one expanded byte.
  static_assert(kPasswordKey.size() + kMaskLength <= kChunkSize && kChunkSize >= 2);
  char chunk[kChunkSize];
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < length) {
    if (used + kPasswordKey.size() + kMaskLength > sizeof chunk) {
      if (!file.Write(chunk, used)) return false;
      used = 0;
    }
    if (IsPasswordKeyAt(data, length, i)) {
      // The key as it stands (no line end in it), then its value masked.
      std::memcpy(chunk + used, data + i, kPasswordKey.size());
      used += kPasswordKey.size();
      i += kPasswordKey.size();
      const std::size_t end = MaskedValueEnd(data, length, i, masked);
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
