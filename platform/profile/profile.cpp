#include "platform/profile/profile.h"

#include "platform/base/decimal.h"
#include "platform/base/escape_controls.h"
#include "platform/base/write_all.h"

#include <glib.h>

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Profile {
  std::mutex mutex;
  bool opened = false;
  bool writable = false;
  bool write_failure_reported = false;
  std::string path;
  GKeyFile *file = nullptr;
};

Profile &TheProfile() {
  static Profile profile;
  return profile;
}

// ---- Texts ---------------------------------------------------------------

// The length that a copy into size bytes keeps of text[0..n): at most
// size - 1 bytes, never a UTF-8 character cut in two.
std::size_t FitUtf8(const char *text, std::size_t n, std::size_t size) {
  if (n <= size - 1) return n;
  std::size_t cut = size - 1;
  const auto *bytes = reinterpret_cast<const unsigned char *>(text);
  std::size_t back = 0;
  while (cut > 0 && back < 3 && (bytes[cut] & 0xC0) == 0x80) {
    --cut;
    ++back;
  }
  if ((bytes[cut] & 0xC0) == 0x80) return size - 1;  // not UTF-8 at all: a byte cut
  return cut;
}

// Application and key names that the file format can hold as they are.
bool IsPlainName(PCSZ name, bool is_key) {
  if (name == nullptr || name[0] == '\0') return false;
  for (const char *p = name; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '[' || c == ']') return false;
    if (is_key && c == '=') return false;
  }
  if (is_key && (name[0] == ' ' || name[std::strlen(name) - 1] == ' ')) return false;
  return g_utf8_validate(name, -1, nullptr);
}

bool IsUserProfile(HINI hini) { return hini == HINI_USERPROFILE || hini == HINI_PROFILE; }

// ---- Path ----------------------------------------------------------------

std::string HomeFolder() {
  const char *home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  struct passwd pw {};
  struct passwd *found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "";
}

std::string ResolvePath() {
  const char *explicit_path = std::getenv("KIVRO_PROFILE");
  if (explicit_path != nullptr && explicit_path[0] != '\0') return explicit_path;
  const char *config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/kivro/user.ini";
  const std::string home = HomeFolder();
  if (home.empty()) return "";
  return home + "/.config/kivro/user.ini";
}

// Creates the folders above path that are missing, each with mode 0700.
bool MakeParentFolders(const std::string &path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// ---- Reading -------------------------------------------------------------

bool ReadWhole(int fd, std::string *out) {
  char chunk[8192];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out->append(chunk, static_cast<std::size_t>(n));
  }
}

// Moves an unreadable profile aside under a name no earlier one holds.
bool MoveAside(const std::string &path, std::string *aside) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".corrupt-" + stamp;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    *aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
    // A hard link never replaces an existing name; unlinking the old name then
    // completes the move.
    if (link(path.c_str(), aside->c_str()) == 0) {
      if (unlink(path.c_str()) == 0) return true;
      unlink(aside->c_str());
      return false;
    }
    if (errno == EEXIST) continue;
    // Without hard links, a rename that refuses to replace does the same.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside->c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno == EEXIST) continue;
    return false;
  }
  return false;
}

// Brings a file as it was read into the form it is written in, so that what
// is read now is what the next start reads after any write:
// - a key written twice in one group (a file edited by hand) is read as its
//   last value, but a deletion would remove only that copy and the other would
//   come back, a deleted plain password among them: such a group is rebuilt
//   with each key once, holding the value that is read;
// - a text is written back with its escapes, since a raw character the parser
//   keeps (a carriage return at the end of a line) would not survive a write.
// A value that is not UTF-8 reads as missing and is kept as it stood.
void NormalizeLoadedFile(GKeyFile *file, const std::string &path) {
  gsize group_count = 0;
  gchar **groups = g_key_file_get_groups(file, &group_count);
  for (gsize g = 0; g < group_count; ++g) {
    gsize key_count = 0;
    gchar **keys = g_key_file_get_keys(file, groups[g], &key_count, nullptr);
    std::vector<std::string> names;
    bool repeated = false;
    for (gsize k = 0; k < key_count; ++k) {
      if (std::find(names.begin(), names.end(), keys[k]) != names.end()) {
        repeated = true;
        std::fprintf(stderr, "kivro: the profile %s holds the key %s more than once in [%s]; the last one counts\n",
                     path.c_str(), EscapeControls(keys[k]).c_str(), EscapeControls(groups[g]).c_str());
      } else {
        names.emplace_back(keys[k]);
      }
    }
    g_strfreev(keys);
    struct Entry {
      std::string value;
      bool text;
    };
    std::vector<Entry> values;
    for (const std::string &name : names) {
      gchar *value = g_key_file_get_string(file, groups[g], name.c_str(), nullptr);
      const bool text = value != nullptr;
      if (!text) value = g_key_file_get_value(file, groups[g], name.c_str(), nullptr);
      values.push_back({value != nullptr ? value : "", text});
      g_free(value);
    }
    if (repeated) g_key_file_remove_group(file, groups[g], nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (values[i].text)
        g_key_file_set_string(file, groups[g], names[i].c_str(), values[i].value.c_str());
      else if (repeated)
        g_key_file_set_value(file, groups[g], names[i].c_str(), values[i].value.c_str());
    }
  }
  g_strfreev(groups);
}

void Open(Profile &p) {
  if (p.opened) return;
  p.opened = true;
  p.writable = false;
  p.write_failure_reported = false;
  p.file = g_key_file_new();
  p.path = ResolvePath();
  if (p.path.empty()) {
    std::fprintf(stderr,
                 "kivro: no profile location (neither KIVRO_PROFILE, XDG_CONFIG_HOME nor a home "
                 "folder); settings are not kept\n");
    return;
  }
  struct stat st {};
  if (lstat(p.path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      p.writable = true;  // a first start
      return;
    }
    std::fprintf(stderr, "kivro: the profile %s cannot be examined (%s); settings are not kept\n",
                 p.path.c_str(), std::strerror(errno));
    return;
  }
  if (S_ISLNK(st.st_mode)) {
    std::fprintf(stderr,
                 "kivro: the profile %s is a symbolic link; it is neither followed nor written, "
                 "settings are not kept\n",
                 p.path.c_str());
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "kivro: the profile %s is not a regular file; settings are not kept\n",
                 p.path.c_str());
    return;
  }
  const int fd = open(p.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  std::string data;
  const bool read_ok = fd >= 0 && ReadWhole(fd, &data);
  const int read_errno = errno;
  if (fd >= 0) close(fd);
  if (!read_ok) {
    std::fprintf(stderr, "kivro: the profile %s cannot be read (%s); settings are not kept\n",
                 p.path.c_str(), std::strerror(read_errno));
    return;
  }
  GError *error = nullptr;
  if (g_key_file_load_from_data(p.file, data.data(), data.size(), G_KEY_FILE_KEEP_COMMENTS,
                                &error)) {
    NormalizeLoadedFile(p.file, p.path);
    p.writable = true;
    return;
  }
  // GLib quotes the line it could not parse: the file's own bytes.
  const std::string reason = EscapeControls(error != nullptr ? error->message : "unknown error");
  g_clear_error(&error);
  g_key_file_free(p.file);
  p.file = g_key_file_new();
  std::string aside;
  if (MoveAside(p.path, &aside)) {
    std::fprintf(stderr,
                 "kivro: the profile %s cannot be parsed (%s); it was moved to %s and the "
                 "settings start empty\n",
                 p.path.c_str(), reason.c_str(), aside.c_str());
    p.writable = true;
    return;
  }
  std::fprintf(stderr,
               "kivro: the profile %s cannot be parsed (%s) and cannot be moved aside (%s); it is "
               "left as it is and settings are not kept\n",
               p.path.c_str(), reason.c_str(), std::strerror(errno));
}

// ---- Writing -------------------------------------------------------------

void ReportWriteFailure(Profile &p, const char *what, int error) {
  if (p.write_failure_reported) return;
  p.write_failure_reported = true;
  std::fprintf(stderr, "kivro: the profile %s cannot be written (%s: %s)\n", p.path.c_str(),
               what, std::strerror(error));
}

// Writes the whole profile: a temporary file beside it, flushed, renamed over it.
BOOL WriteThrough(Profile &p) {
  if (!p.writable) return FALSE;
  if (!MakeParentFolders(p.path)) {
    ReportWriteFailure(p, "creating its folder", errno);
    return FALSE;
  }
  struct stat st {};
  if (lstat(p.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    std::fprintf(stderr,
                 "kivro: the profile %s is no longer a regular file (a symbolic link?); it is "
                 "not written\n",
                 p.path.c_str());
    p.writable = false;
    return FALSE;
  }
  gsize length = 0;
  gchar *data = g_key_file_to_data(p.file, &length, nullptr);
  std::string temp = p.path + ".tmp-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    ReportWriteFailure(p, "creating a temporary file", errno);
    g_free(data);
    return FALSE;
  }
  bool ok = WriteAll(fd, data, length);
  int error = errno;
  g_free(data);
  if (ok && fchmod(fd, 0600) != 0) ok = false, error = errno;
  if (ok && fsync(fd) != 0) ok = false, error = errno;
  if (close(fd) != 0 && ok) ok = false, error = errno;
  if (ok && rename(temp.c_str(), p.path.c_str()) != 0) ok = false, error = errno;
  if (!ok) {
    unlink(temp.c_str());
    ReportWriteFailure(p, "writing", error);
    return FALSE;
  }
  // Make the rename itself durable.
  const std::string folder = p.path.substr(0, p.path.rfind('/') + 1);
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return TRUE;
}

// The key's text, or nullptr when missing or not readable. Free with g_free.
gchar *ReadValue(Profile &p, PCSZ app, PCSZ key) {
  if (!IsPlainName(app, false) || !IsPlainName(key, true)) return nullptr;
  return g_key_file_get_string(p.file, app, key, nullptr);
}

BOOL StoreValue(Profile &p, PCSZ app, PCSZ key, const char *value) {
  if (!IsPlainName(app, false) || (key != nullptr && !IsPlainName(key, true))) return FALSE;
  if (key == nullptr) {
    if (!g_key_file_has_group(p.file, app)) return TRUE;
    g_key_file_remove_group(p.file, app, nullptr);
    return WriteThrough(p);
  }
  if (value == nullptr) {
    if (!g_key_file_has_key(p.file, app, key, nullptr)) return TRUE;
    g_key_file_remove_key(p.file, app, key, nullptr);
    return WriteThrough(p);
  }
  if (!g_utf8_validate(value, -1, nullptr)) return FALSE;
  gchar *old = g_key_file_get_string(p.file, app, key, nullptr);
  const bool same = old != nullptr && std::strcmp(old, value) == 0;
  g_free(old);
  if (same) return TRUE;
  g_key_file_set_string(p.file, app, key, value);
  return WriteThrough(p);
}

}  // namespace

ULONG PrfQueryProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ default_text, PVOID buffer,
                            ULONG size) {
  if (buffer == nullptr || size == 0) return 0;
  auto *out = static_cast<char *>(buffer);
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  Open(p);
  gchar *value = IsUserProfile(hini) ? ReadValue(p, app, key) : nullptr;
  const char *source = value != nullptr ? value : (default_text != nullptr ? default_text : "");
  // The default may be the buffer itself: measure within the buffer's size and move.
  const std::size_t n = FitUtf8(source, strnlen(source, size), size);
  std::memmove(out, source, n);
  out[n] = '\0';
  g_free(value);
  return static_cast<ULONG>(n + 1);
}

LONG PrfQueryProfileInt(HINI hini, PCSZ app, PCSZ key, LONG default_value) {
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  Open(p);
  gchar *value = IsUserProfile(hini) ? ReadValue(p, app, key) : nullptr;
  if (value == nullptr) return default_value;
  const LONG result = ReadDecimal(value);
  g_free(value);
  return result;
}

BOOL PrfWriteProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ value) {
  if (!IsUserProfile(hini)) return FALSE;
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  Open(p);
  return StoreValue(p, app, key, value);
}

BOOL PrfWriteProfileData(HINI hini, PCSZ app, PCSZ key, PVOID data, ULONG length) {
  if (!IsUserProfile(hini)) return FALSE;
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  Open(p);
  if (key == nullptr) return FALSE;
  if (data == nullptr || length == 0) return StoreValue(p, app, key, nullptr);
  const auto *bytes = static_cast<const char *>(data);
  std::size_t n = length;
  if (bytes[n - 1] == '\0') --n;
  if (std::memchr(bytes, '\0', n) != nullptr) return FALSE;
  const std::string text(bytes, n);
  return StoreValue(p, app, key, text.c_str());
}

BOOL PrfQueryProfileSize(HINI hini, PCSZ app, PCSZ key, ULONG *size) {
  if (size == nullptr || !IsUserProfile(hini)) return FALSE;
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  Open(p);
  gchar *value = ReadValue(p, app, key);
  if (value == nullptr) return FALSE;
  *size = static_cast<ULONG>(std::strlen(value) + 1);
  g_free(value);
  return TRUE;
}

std::string ProfileLocation() { return ResolvePath(); }

const char *ProfilePath() {
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  Open(p);
  return p.path.c_str();
}

void PrfResetForTesting() {
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  if (p.file != nullptr) g_key_file_free(p.file);
  p.file = nullptr;
  p.opened = false;
  p.writable = false;
  p.path.clear();
}
