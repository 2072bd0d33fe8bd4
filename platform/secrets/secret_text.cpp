#include "platform/secrets/secret_text.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string ProfileRecordKey(const char *profile_path) {
  std::string path = profile_path;
  if (path.empty()) return path;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return path;
  const std::string base(resolved);
  return base == "/" ? "/" + name : base + "/" + name;
}

std::size_t CopySecretText(char *out, std::size_t size, const char *src, std::size_t len) {
  std::size_t n = strnlen(src, len);
  if (n > size - 1) {
    // Step back over a character that the cut at size - 1 would split; in
    // bytes that are not UTF-8 at all the plain byte cut stands.
    const auto *bytes = reinterpret_cast<const unsigned char *>(src);
    const std::size_t limit = size - 1;
    std::size_t cut = limit;
    while (cut > 0 && limit - cut < 3 && IsContinuation(bytes[cut])) --cut;
    n = IsContinuation(bytes[cut]) ? limit : cut;
  }
  std::memcpy(out, src, n);
  out[n] = '\0';
  return n;
}
