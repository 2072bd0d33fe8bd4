// SPDX-License-Identifier: GPL-2.0-or-later
// The profile loader: the fuzzed bytes are the profile file. Each input is
// read through the profile calls, the country overrides and LoadSettings;
// the settings loaded are saved, leave no plain password, and read back
// unchanged. Every input must
// leave no descriptor open and at most the profile and one moved-aside copy
// in the profile's folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/profile/profile.h"
#include "platform/secrets/password_store.h"
#include "state/client_state.h"
#include "state/country_settings.h"
#include "state/settings.h"
#include "tests/fuzz/fuzz_support.h"

// Last: GLib defines TRUE and FALSE as macros.
#include <glib.h>

namespace {

// The password store, in memory: what is stored stays for the read-back.
class MemoryStore : public PasswordStore {
 public:
  SecretStatus Load(const char *, char *out, std::size_t size) override {
    out[0] = '\0';
    if (!present_) return SecretStatus::kAbsent;
    std::snprintf(out, size, "%s", password_.c_str());
    return SecretStatus::kFound;
  }
  bool Store(const char *, const char *password) override {
    present_ = true;
    password_ = password;
    return true;
  }
  const char *Name() const override { return "memory"; }
  void Clear() {
    present_ = false;
    password_.clear();
  }

 private:
  bool present_ = false;
  std::string password_;
};

MemoryStore store;
std::string folder;
std::string path;

constexpr const char *kKeys[] = {"Login", "Password", "Hostname", "Domain", "Group",      "Device",  "Nat",
                                 "Proxy", "Daemon",   "Interval", "LastIP", "LastUpdate", "X",       "Y",
                                 "CX",    "CY",       "iTime",    "iDate",  "iCurrency",  "iDigits", "iCountry"};
constexpr const char *kNationalKeys[] = {"sDate", "sTime", "sList", "sDecimal", "sThousand", "sCurrency"};

// The length of the UTF-8 character that begins with lead.
std::size_t CharLength(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
}

// One key read whole and into smaller buffers: each copy is a zero-terminated
// prefix of the whole text, cut only where the next character does not fit,
// and the size query agrees.
void CheckQueries(const char *app, const char *key) {
  constexpr const char *kDefault = "(absent)";
  char whole[8192];
  const ULONG n = PrfQueryProfileString(HINI_USERPROFILE, app, key, kDefault, whole, sizeof whole);
  if (n == 0 || whole[n - 1] != '\0' || std::strlen(whole) != n - 1) fuzz::Fail("%s: a bad count %u", key, n);
  if (!fuzz::IsUtf8(whole)) fuzz::Fail("%s: the text read is not UTF-8", key);
  ULONG stored = 0;
  const bool present = PrfQueryProfileSize(HINI_USERPROFILE, app, key, &stored);
  if (!present && std::strcmp(whole, kDefault) != 0) fuzz::Fail("%s: a missing key did not give the default", key);
  if (present && n < sizeof whole && stored != n) fuzz::Fail("%s: size %u for a text of %u", key, stored, n);
  for (const ULONG size : {1u, 2u, 3u, 16u, 80u}) {
    char part[80];
    std::memset(part, 'X', sizeof part);
    const ULONG m = PrfQueryProfileString(HINI_USERPROFILE, app, key, kDefault, part, size);
    if (m == 0 || m > size || part[m - 1] != '\0') fuzz::Fail("%s: a bad count %u into %u bytes", key, m, size);
    if (std::strncmp(part, whole, m - 1) != 0) fuzz::Fail("%s: a cut copy is no prefix of the text", key);
    if (!fuzz::IsUtf8(part)) fuzz::Fail("%s: a cut copy is not UTF-8", key);
    if (m != n && m - 1 + CharLength(static_cast<unsigned char>(whole[m - 1])) <= size - 1)
      fuzz::Fail("%s: a copy into %u bytes was cut with room left", key, size);
  }
  PrfQueryProfileInt(HINI_USERPROFILE, app, key, 7);
}

template <std::size_t N>
void CheckCountryText(const char (&field)[N]) {
  if (strnlen(field, N) == N || !fuzz::IsUtf8(field)) fuzz::Fail("a country text is not a text");
}

void Forget() {
  PrfResetForTesting();
  ResetSettingsForTesting();
  const HAB hab = ClientState.hab;
  ClientState = ClientStateRecord{};
  ClientState.hab = hab;
}

// Every setting field, as text, for comparing two loads.
std::string Settings() {
  const ClientStateRecord &s = ClientState;
  char text[1024];
  std::snprintf(text, sizeof text, "%s|%s|%s|%s|%s|%d|%s|%u|%d|%d|%s|%d|%d|%d|%d|%d", s.Login, s.Password, s.Hostname,
                s.Domain, s.Group, s.GroupMode, s.Device, s.IpSource, s.Daemon, s.IntervalIndex, s.LastIP, s.LastUpdate,
                s.X, s.Y, s.CX, s.CY);
  return text;
}

void CheckLoaded() {
  const ClientStateRecord &s = ClientState;
  for (const char *field : {s.Login, s.Password, s.Hostname, s.Domain, s.Group, s.Device})
    if (strnlen(field, kTextSize) == kTextSize || !fuzz::IsUtf8(field)) fuzz::Fail("a text setting is not a text");
  if (strnlen(s.LastIP, kAddressSize) == kAddressSize) fuzz::Fail("LastIP has no end");
  if (s.IntervalIndex < 0 || s.IntervalIndex >= kIntervalCount) fuzz::Fail("Interval %d", s.IntervalIndex);
  if (s.IpSource != IpSourceProxy && s.IpSource != IpSourceNat && s.IpSource != IpSourceLocal)
    fuzz::Fail("IpSource %u", s.IpSource);
  if (s.GroupMode != (s.Group[0] != '\0' ? 1 : 0)) fuzz::Fail("GroupMode does not follow Group");
}

void CheckFolder() {
  std::string names;
  const std::size_t count = fuzz::CountEntries(folder, &names);
  if (count > 2) fuzz::Fail("the profile's folder holds %zu files: %s", count, names.c_str());
  if (names.find(".kivro-save-") != std::string::npos) fuzz::Fail("a temporary file was left: %s", names.c_str());
}

void RemoveFiles() {
  std::string names;
  fuzz::CountEntries(folder, &names);
  for (std::size_t at = 0, end; (end = names.find(' ', at)) != std::string::npos; at = end + 1)
    unlink((folder + "/" + names.substr(at, end - at)).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  folder = fuzz::MakePrivateFolder("profile");
  path = folder + "/user.ini";
  setenv("KIVRO_PROFILE", path.c_str(), 1);
  SetPasswordStore(&store);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // Counted for each input: the fuzzer itself opens descriptors between inputs.
  const int descriptors = fuzz::OpenDescriptors();
  RemoveFiles();
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    fuzz::Fail("cannot write the profile");
  store.Clear();
  Forget();

  for (const char *key : kKeys) CheckQueries(AppName, key);
  for (const char *key : kNationalKeys) CheckQueries(NationalAppName, key);
  COUNTRYINFO country{};
  LoadCountryInfo(&country);
  CheckCountryText(country.szCurrency);
  CheckCountryText(country.szThousandsSeparator);
  CheckCountryText(country.szDecimal);
  CheckCountryText(country.szDateSeparator);
  CheckCountryText(country.szTimeSeparator);
  CheckCountryText(country.szDataSeparator);

  PrfResetForTesting();  // LoadSettings reads the file as at a start
  LoadSettings();
  CheckLoaded();
  const std::string loaded = Settings();
  SaveSettings();
  Forget();
  {
    ULONG plain = 0;
    if (PrfQueryProfileSize(HINI_USERPROFILE, AppName, "Password", &plain))
      fuzz::Fail("the saved profile still holds a plain password");
    LoadSettings();
    const std::string again = Settings();
    if (again != loaded) fuzz::Fail("saved and read back:\n  %s\n  %s", loaded.c_str(), again.c_str());
  }

  fuzz::ExpectDescriptors(descriptors);
  CheckFolder();
  return 0;
}
