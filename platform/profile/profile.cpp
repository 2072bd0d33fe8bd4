// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/profile/profile.h"

#include <glib.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/decimal.h"
#include "platform/base/diagnose.h"
#include "platform/base/escape_controls.h"
#include "platform/base/text_copy.h"
#include "platform/profile/profile_file.h"
#include "platform/profile/stored_value.h"

namespace {

struct Profile {
  std::mutex mutex;
  bool opened = false;
  bool writable = false;
  bool write_failure_reported = false;
  std::string path;
  GKeyFile *file = nullptr;
  std::string written;  // the bytes the file holds: as read, or as last written
  int batch_depth = 0;  // open ProfileBatch scopes
  bool batch_changed = false;
};

Profile &TheProfile() {
  static Profile profile;
  return profile;
}

// ---- Wiping --------------------------------------------------------------

// The profile may hold a password in clear (a Password key, until the
// password store takes it over), so every buffer of its bytes or values is
// wiped before it goes back to the heap.
void Wipe(std::string &text) {
  explicit_bzero(text.data(), text.size());
  text.clear();
}

// Wipes a string when the scope ends.
class WipeAtEnd {
 public:
  explicit WipeAtEnd(std::string &text) : text_(text) {}
  ~WipeAtEnd() { Wipe(text_); }
  WipeAtEnd(const WipeAtEnd &) = delete;
  WipeAtEnd &operator=(const WipeAtEnd &) = delete;

 private:
  std::string &text_;
};

// A text GLib handed out, wiped and freed when it goes (or nullptr).
class GlibText {
 public:
  explicit GlibText(gchar *text) : text_(text) {}
  ~GlibText() {
    if (text_ == nullptr) return;
    explicit_bzero(text_, std::strlen(text_));
    g_free(text_);
  }
  GlibText(const GlibText &) = delete;
  GlibText &operator=(const GlibText &) = delete;
  const gchar *get() const { return text_; }

 private:
  gchar *text_;
};

// ---- Texts ---------------------------------------------------------------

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
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
      found->pw_dir[0] == '/') {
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

// ---- Reading -------------------------------------------------------------

// Brings a file as it was read into the form it is written in, so that what
// is read now is what the next start reads after any write:
// - every value is read by ReadStoredValue, so none is unreadable and a save
//   never writes over a value that was not read: a value that is not UTF-8 is
//   taken as Latin-1 (said once per key), a stray backslash stands for itself;
// - a key written twice in one group (a file edited by hand) is read as its
//   last value, but a deletion would remove only that copy and the other would
//   come back, a deleted plain password among them: such a group is rebuilt
//   with each key once, holding the value that is read, and one line says
//   how often each such key stood there;
// - a text is written back with its escapes, since a raw character the parser
//   keeps (a carriage return at the end of a line) would not survive a write.
void NormalizeLoadedFile(GKeyFile *file, const std::string &path) {
  gsize group_count = 0;
  g_auto(GStrv) groups = g_key_file_get_groups(file, &group_count);
  for (gsize g = 0; g < group_count; ++g) {
    gsize key_count = 0;
    g_auto(GStrv) keys = g_key_file_get_keys(file, groups[g], &key_count, nullptr);
    std::vector<std::string> names;
    std::unordered_map<std::string, std::size_t> copies;  // of each name
    bool repeated = false;
    for (gsize k = 0; k < key_count; ++k) {
      if (++copies[keys[k]] == 1) {
        names.emplace_back(keys[k]);
      } else {
        repeated = true;
      }
    }
    // One line for each key held more than once, however often.
    for (const std::string &name : names) {
      const std::size_t n = copies[name];
      if (n == 1) continue;
      Diagnose("the profile %s holds the key %s %zu times in [%s]; the last one counts", path.c_str(),
               EscapeControls(name).c_str(), n, EscapeControls(groups[g]).c_str());
    }
    std::vector<std::string> values;
    values.reserve(names.size());
    for (const std::string &name : names) {
      const GlibText raw(g_key_file_get_value(file, groups[g], name.c_str(), nullptr));
      bool latin1 = false;
      values.push_back(ReadStoredValue(raw.get() != nullptr ? raw.get() : "", &latin1));
      if (latin1) {
        Diagnose(
            "the profile %s holds the key %s in [%s] in an encoding other than UTF-8; it "
            "is read as Latin-1 and saved as UTF-8",
            path.c_str(), EscapeControls(name).c_str(), EscapeControls(groups[g]).c_str());
      }
    }
    if (repeated) g_key_file_remove_group(file, groups[g], nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
      g_key_file_set_string(file, groups[g], names[i].c_str(), values[i].c_str());
      Wipe(values[i]);
    }
  }
}

// Parses the bytes of the file into p.file: false with *reason when they are
// no key file. A zero byte (a file cut short by a crash is often filled with
// them) would end its line early and lose the rest of the value.
bool Parse(Profile &p, std::string_view data, std::string *reason) {
  const std::string_view text = WithoutByteOrderMark(data);
  if (text.find('\0') != std::string_view::npos) {
    *reason = "it holds a zero byte";
    return false;
  }
  g_autoptr(GError) error = nullptr;
  if (g_key_file_load_from_data(p.file, text.data(), text.size(),
                                static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                &error)) {
    return true;
  }
  // GLib quotes the line it could not parse: the file's own bytes.
  *reason = EscapeControls(error != nullptr ? error->message : "unknown error");
  return false;
}

void Open(Profile &p) {
  if (p.opened) return;
  p.opened = true;
  p.writable = false;
  p.write_failure_reported = false;
  Wipe(p.written);
  p.batch_depth = 0;
  p.batch_changed = false;
  p.file = g_key_file_new();
  p.path = ResolvePath();
  if (p.path.empty()) {
    Diagnose(
        "no profile location (neither KIVRO_PROFILE, XDG_CONFIG_HOME nor a home "
        "folder); settings are not kept");
    return;
  }
  // A symbolic link is read through: target is the file it leads to.
  std::string target;
  std::string data;
  const WipeAtEnd wipe_data(data);
  switch (ReadProfileFile(p.path, &target, &data)) {
    case ProfileRead::kRead: break;
    case ProfileRead::kMissing: p.writable = true; return;  // a first start
    case ProfileRead::kNotExamined:
      Diagnose("the profile %s cannot be examined (%s); settings are not kept", p.path.c_str(), std::strerror(errno));
      return;
    case ProfileRead::kNotRegular:
      Diagnose("the profile %s is not a regular file; settings are not kept", p.path.c_str());
      return;
    case ProfileRead::kUnreadable:
      Diagnose("the profile %s cannot be read (%s); settings are not kept", p.path.c_str(), std::strerror(errno));
      return;
    case ProfileRead::kTooLarge:
      Diagnose("the profile %s is larger than %zu bytes; it is not read and left as it is, and settings are not kept",
               p.path.c_str(), kMaxProfileBytes);
      return;
  }
  std::string reason;
  if (Parse(p, data, &reason)) {
    NormalizeLoadedFile(p.file, p.path);
    p.written = std::move(data);
    p.writable = true;
    return;
  }
  g_key_file_free(p.file);
  p.file = g_key_file_new();
  std::string aside;
  if (MoveAside(target, &aside)) {
    Diagnose(
        "the profile %s cannot be parsed (%s); it was moved to %s and the "
        "settings start empty",
        p.path.c_str(), reason.c_str(), aside.c_str());
    p.writable = true;
    return;
  }
  Diagnose(
      "the profile %s cannot be parsed (%s) and cannot be moved aside (%s); it is "
      "left as it is and settings are not kept",
      p.path.c_str(), reason.c_str(), std::strerror(errno));
}

// ---- Writing -------------------------------------------------------------

void ReportWriteFailure(Profile &p, const char *what, int error) {
  if (p.write_failure_reported) return;
  p.write_failure_reported = true;
  Diagnose("the profile %s cannot be written (%s: %s)", p.path.c_str(), what, std::strerror(error));
}

// Writes the whole profile in one atomic replacement of its file (through
// its symbolic link, resolved now), unless the file already holds it.
BOOL WriteThrough(Profile &p) {
  if (!p.writable) return FALSE;
  gsize length = 0;
  const GlibText text(g_key_file_to_data(p.file, &length, nullptr));
  std::string data(text.get(), length);
  const WipeAtEnd wipe_data(data);
  if (data == p.written) return TRUE;
  const char *step = "";
  switch (WriteProfileFile(p.path, data, &step)) {
    case ProfileWrite::kWritten: break;
    case ProfileWrite::kNotRegular:
      Diagnose("the profile %s is no longer a regular file; it is not written", p.path.c_str());
      p.writable = false;
      return FALSE;
    case ProfileWrite::kFailed: ReportWriteFailure(p, step, errno); return FALSE;
  }
  Wipe(p.written);
  p.written = std::move(data);
  return TRUE;
}

// The profile changed in memory: written now, or at the end of the batch.
BOOL Changed(Profile &p) {
  if (p.batch_depth == 0) return WriteThrough(p);
  p.batch_changed = true;
  return p.writable ? TRUE : FALSE;
}

// The key's text, or nullptr when missing or not readable. Held by a GlibText.
gchar *ReadValue(Profile &p, PCSZ app, PCSZ key) {
  if (!IsPlainName(app, false) || !IsPlainName(key, true)) return nullptr;
  return g_key_file_get_string(p.file, app, key, nullptr);
}

BOOL StoreValue(Profile &p, PCSZ app, PCSZ key, const char *value) {
  if (!IsPlainName(app, false) || (key != nullptr && !IsPlainName(key, true))) return FALSE;
  if (key == nullptr) {
    if (!g_key_file_has_group(p.file, app)) return TRUE;
    g_key_file_remove_group(p.file, app, nullptr);
    return Changed(p);
  }
  if (value == nullptr) {
    if (!g_key_file_has_key(p.file, app, key, nullptr)) return TRUE;
    g_key_file_remove_key(p.file, app, key, nullptr);
    return Changed(p);
  }
  if (!g_utf8_validate(value, -1, nullptr)) return FALSE;
  const GlibText old(g_key_file_get_string(p.file, app, key, nullptr));
  const bool same = old.get() != nullptr && std::strcmp(old.get(), value) == 0;
  if (same) return TRUE;
  g_key_file_set_string(p.file, app, key, value);
  return Changed(p);
}

}  // namespace

ULONG PrfQueryProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ default_text, PVOID buffer, ULONG size) {
  if (buffer == nullptr || size == 0) return 0;
  auto *out = static_cast<char *>(buffer);
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  Open(p);
  const GlibText value(IsUserProfile(hini) ? ReadValue(p, app, key) : nullptr);
  const char *source = value.get() != nullptr ? value.get() : (default_text != nullptr ? default_text : "");
  // The default may be the buffer itself: CopyText measures within the
  // buffer's size and moves.
  return static_cast<ULONG>(CopyText(out, size, source) + 1);
}

LONG PrfQueryProfileInt(HINI hini, PCSZ app, PCSZ key, LONG default_value) {
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  Open(p);
  const GlibText value(IsUserProfile(hini) ? ReadValue(p, app, key) : nullptr);
  if (value.get() == nullptr) return default_value;
  return ReadDecimal(value.get());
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
  std::string text(bytes, n);
  const WipeAtEnd wipe_text(text);
  return StoreValue(p, app, key, text.c_str());
}

BOOL PrfQueryProfileSize(HINI hini, PCSZ app, PCSZ key, ULONG *size) {
  if (size == nullptr || !IsUserProfile(hini)) return FALSE;
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  Open(p);
  const GlibText value(ReadValue(p, app, key));
  if (value.get() == nullptr) return FALSE;
  *size = static_cast<ULONG>(std::strlen(value.get()) + 1);
  return TRUE;
}

std::string ProfileLocation() { return ResolvePath(); }

void BeginProfileBatch() {
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  Open(p);
  ++p.batch_depth;
}

BOOL CommitProfileBatch() {
  Profile &p = TheProfile();
  std::lock_guard<std::mutex> hold(p.mutex);
  if (p.batch_depth == 0) return FALSE;
  if (--p.batch_depth > 0 || !p.batch_changed) return p.writable ? TRUE : FALSE;
  p.batch_changed = false;
  return WriteThrough(p);
}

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
  Wipe(p.written);
  p.batch_depth = 0;
  p.batch_changed = false;
}
