// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/settings.h"

#include <sodium.h>
#include <string.h>
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/base/decimal.h"
#include "platform/base/diagnose.h"
#include "platform/base/display_environment.h"
#include "platform/base/escape_controls.h"
#include "platform/profile/profile.h"
#include "platform/secrets/password_store.h"
#include "platform/secrets/secret_digest.h"
#include "state/client_state.h"
#include "state/host_name.h"
#include "state/server_authority.h"

namespace {

inline constexpr std::size_t kWorkSize = 80;

// What the password store is known to hold for this profile. A save reaches
// the store only when the password differs from it, and deletes the plain
// Password key only once the store holds the password. Only a digest of the
// stored password is kept, no second clear copy.
struct PasswordMemory {
  bool known = false;       // stored reflects the store
  bool unreadable = false;  // the store is there but could not be read
  SecretDigest stored = {};
};
PasswordMemory password_memory_;

// Whether the profile held the Retry key: only then is it written back, so a
// missing key keeps meaning the default of the face that runs.
bool retry_held_ = false;

// The settings SaveSettings writes, copied under StateLock.
struct SettingsCopy {
  char Login[kTextSize];
  char Password[kTextSize];
  char Hostname[kTextSize];
  char Domain[kTextSize];
  char Group[kTextSize];
  char FullGroup[kProviderGroupSize];
  std::int32_t GroupMode;
  char Device[kTextSize];
  USHORT IpSource;
  std::int32_t Daemon;
  std::int32_t Retry;
  std::int32_t IntervalIndex;
  char LastIP[kAddressSize];
  std::int32_t LastUpdate;
  std::int32_t X, Y, CX, CY;
  std::int32_t Ipv6Mode;
  std::int32_t Ipv6Temporary;
  char Ipv6Suffix[kAddress6Size];
  std::int32_t Ipv6Query;
  char LastIP6[kAddress6Size];
};

template <std::size_t N>
void ReadText(const char *key, const char *default_text, char (&field)[N]) {
  PrfQueryProfileString(HINI_USERPROFILE, AppName, key, default_text, field, N);
}

bool ReadFlag(const char *key, const char *default_text, char (&work)[kWorkSize]) {
  ReadText(key, default_text, work);
  return work[0] == 'Y';
}

std::int32_t ReadInt(const char *key, std::int32_t default_value) {
  return PrfQueryProfileInt(HINI_USERPROFILE, AppName, key, default_value);
}

void WriteText(const char *key, const char *value) { PrfWriteProfileString(HINI_USERPROFILE, AppName, key, value); }

void WriteInt(const char *key, std::int32_t value, char (&work)[kWorkSize]) {
  std::snprintf(work, sizeof work, "%d", static_cast<int>(value));
  WriteText(key, work);
}

// True when the store gives back exactly password for this profile: only then
// may the plain Password key go, since a store that took the write may still
// not hold it (a backend that cuts or recodes it, or loses it).
bool StoreHolds(PasswordStore &store, const char *password) {
  char held[kTextSize];
  const SecretStatus status = store.Load(ProfilePath(), held, sizeof held);
  const bool same = status == SecretStatus::kFound ? SameSecret(DigestSecret(held), DigestSecret(password))
                                                   : status == SecretStatus::kAbsent && password[0] == '\0';
  sodium_memzero(held, sizeof held);
  return same;
}

// True when the profile holds a Password key with a text: a password that is
// taken over when the key goes.
bool PlainPasswordInProfile() {
  ULONG size = 0;
  return PrfQueryProfileSize(HINI_USERPROFILE, AppName, "Password", &size) != FALSE && size > 1;
}

// Stores the password in protected form when it differs from what the store
// holds, then deletes the plain Password key once the store is seen to hold
// it, saying so when the key held a password.
void SavePassword(const char *password) {
  PasswordMemory &memory = password_memory_;
  // An unreadable store is not overwritten with the empty text.
  if (memory.unreadable && password[0] == '\0') return;
  const bool in_store = memory.known && !memory.unreadable && SameSecret(memory.stored, DigestSecret(password));
  PasswordStore &store = CurrentPasswordStore();
  if (!in_store) {
    if (!store.Store(ProfilePath(), password)) return;
    if (!StoreHolds(store, password)) {
      memory.known = false;  // what the store holds is not known: stored again at the next save
      Diagnose(
          "the password store (%s) does not give back the password just stored; the "
          "profile keeps the password it holds",
          store.Name());
      return;
    }
    memory.known = true;
    memory.unreadable = false;
    memory.stored = DigestSecret(password);
    StateLockGuard hold;
    ClientState.PasswordUnreadable = 0;
  }
  if (!PlainPasswordInProfile()) {
    WriteText("Password", nullptr);  // an empty key, if any
    return;
  }
  if (PrfWriteProfileString(HINI_USERPROFILE, AppName, "Password", nullptr) != FALSE) {
    Diagnose("the password in the profile %s was taken over into the password store (%s) and removed from the profile",
             ProfilePath(), store.Name());
  }
}

// The password: a Password key in the profile wins, since it is how a
// machine without a window sets or changes the password; it is stored at
// once and removed from the profile, so it stays in clear no longer than the
// start. Without one, the password comes from the protected store.
void LoadPassword(char (&password)[kTextSize]) {
  PasswordStore &store = CurrentPasswordStore();
  password_memory_ = PasswordMemory{};
  char plain[kTextSize];
  ReadText("Password", "", plain);
  switch (store.Load(ProfilePath(), password, sizeof password)) {
    case SecretStatus::kFound:
      password_memory_.known = true;
      password_memory_.stored = DigestSecret(password);
      break;
    case SecretStatus::kAbsent:
      password_memory_.known = true;  // the store holds nothing: the empty text
      password_memory_.stored = DigestSecret("");
      break;
    case SecretStatus::kUnreadable:
      password[0] = '\0';
      password_memory_.unreadable = true;
      ClientState.PasswordUnreadable = 1;
      Diagnose(plain[0] != '\0' ? "the password store (%s) cannot be read; the password in the profile replaces "
                                  "the stored one"
                                : "the password store (%s) cannot be read; the stored password is kept "
                                  "and is replaced only when a new one is entered",
               store.Name());
      break;
  }
  if (plain[0] != '\0') {
    CopyText(password, plain);
    ClientState.PasswordUnreadable = 0;
    SavePassword(password);
  }
  sodium_memzero(plain, sizeof plain);
}

// What a Retry text says: 1 for y, yes, true or 1, 0 for n, no, false or 0
// (in any case, blanks around ignored), -1 for anything else.
int ReadYesNo(const char *text) {
  static constexpr const char *kYes[] = {"y", "yes", "true", "1"};
  static constexpr const char *kNo[] = {"n", "no", "false", "0"};
  std::string_view word(text);
  while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.remove_suffix(1);
  const auto is = [&word](const char *candidate) {
    return word.size() == std::strlen(candidate) && strncasecmp(word.data(), candidate, word.size()) == 0;
  };
  for (const char *yes : kYes)
    if (is(yes)) return 1;
  for (const char *no : kNo)
    if (is(no)) return 0;
  return -1;
}

// Retry: unattended (no display), a passing fault is tried again by default;
// with a person at the window, a failed check stops as it always has. A
// value that is neither yes nor no keeps that default, is said once and is
// left in the profile as it is; an empty one means the default too.
std::int32_t LoadRetry(char (&work)[kWorkSize]) {
  const std::int32_t face_default = DisplayNamedInEnvironment() ? 0 : 1;
  ULONG size = 0;
  retry_held_ = PrfQueryProfileSize(HINI_USERPROFILE, AppName, "Retry", &size) != FALSE;
  if (!retry_held_) return face_default;
  ReadText("Retry", "", work);
  const int value = ReadYesNo(work);
  if (value >= 0) return value;
  retry_held_ = false;  // not written back: the user's text stays
  if (work[0] != '\0') {
    Diagnose(
        "the profile %s holds Retry=%s, which is neither yes (Y, yes, true, 1) nor no (N, no, false, 0); %s is used",
        ProfilePath(), EscapeControls(work).c_str(), face_default == 1 ? "Y" : "N");
  }
  return face_default;
}

// Whole decimal port numbers, 1 to 65535.
bool IsPortNumber(const char *text) {
  if (text[0] == '\0' || std::strlen(text) > 5) return false;
  long value = 0;
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
  }
  return value >= 1 && value <= 65535;
}

// Server: the host of our own service, so that a machine without a window
// (a systemd unit) needs no environment. KIVRO_SERVICE_HOST wins where both
// are set, and with a Provider the key names the provider's server instead.
// A value that is no host name keeps the host there is, with a message. Our
// own service is always asked on ports 8245 and 80, whose two answers tell
// the Proxy and NAT sources apart, so a port cannot be honoured: it is
// refused with a message and the host is taken.
void LoadServer() {
  char server[sizeof ServiceHost + 8];
  ReadText("Server", "", server);
  char provider[kWorkSize];
  ReadText("Provider", "", provider);
  if (server[0] == '\0' || provider[0] != '\0' || std::getenv("KIVRO_SERVICE_HOST") != nullptr) return;
  char *colon = std::strrchr(server, ':');
  const char *port = colon != nullptr ? colon + 1 : nullptr;
  if (colon != nullptr) *colon = '\0';
  if (!IsValidHostName(server) || (port != nullptr && !IsPortNumber(port))) {
    if (colon != nullptr) *colon = ':';
    Diagnose(
        "the profile %s holds Server=%s, which is not a host name or address with an optional :port; "
        "the update service stays %s",
        ProfilePath(), EscapeControls(server).c_str(), ServiceHost);
    return;
  }
  if (port != nullptr) {
    Diagnose(
        "the profile %s gives Server the port %s; our own update service is always reached on ports 8245 and "
        "80, whose answers tell the address sources apart, so the port is not used",
        ProfilePath(), port);
  }
  CopyText(ServiceHost, server);
}

// The provider keys the profile held with a usable value: only those are
// written back, so a profile without them stays our own service's.
struct ProviderKeysHeld {
  bool provider, server, path, tls, ca_file, check_ip;
};
ProviderKeysHeld provider_held_ = {};

// The Server key of a profile of our own service, as it was read, and
// whether a save for a provider has replaced or deleted it since.
char own_server_[kProviderServerSize + 8] = "";
bool own_server_replaced_ = false;

// True when the profile holds key.
bool ProfileHolds(const char *key) {
  ULONG size = 0;
  return PrfQueryProfileSize(HINI_USERPROFILE, AppName, key, &size) != FALSE;
}

// True when text is a provider's server (state/server_authority.h).
bool IsServerText(const char *text) {
  char authority[kProviderServerSize];
  return ServerAuthority(text, authority, sizeof authority);
}

// True when text is a path a request line can carry: from '/', printable
// ASCII without blanks.
bool IsPathText(const char *text) {
  if (text[0] != '/') return false;
  for (const char *p = text; *p != '\0'; ++p)
    if (*p <= ' ' || *p > '~') return false;
  return true;
}

// True when text is an http or https address without blanks or controls.
bool IsPageAddress(const char *text) {
  if (strncasecmp(text, "https://", 8) != 0 && strncasecmp(text, "http://", 7) != 0) return false;
  for (const char *p = text; *p != '\0'; ++p)
    if (*p <= ' ' || *p > '~') return false;
  return true;
}

// Reads a provider key into field; a value check rejects is said once, and
// the field keeps "" (the table's value), the key left in the profile as it is.
template <std::size_t N>
bool LoadProviderText(const char *key, char (&field)[N], bool (*check)(const char *), const char *meaning) {
  field[0] = '\0';
  if (!ProfileHolds(key)) return false;
  ReadText(key, "", field);
  if (field[0] == '\0') return false;
  if (check == nullptr || check(field)) return true;
  Diagnose("the profile %s holds %s=%s, which is not %s; the provider's own is used", ProfilePath(), key,
           EscapeControls(field).c_str(), meaning);
  field[0] = '\0';
  return false;
}

// Reads a yes/no key into *field, which keeps its default when the key is
// missing or holds neither; such a value is said once, with what is used
// instead, and left in the profile as it is. True when the key held yes or no.
bool LoadYesNoKey(const char *key, std::int32_t *field, const char *instead, char (&work)[kWorkSize]) {
  if (!ProfileHolds(key)) return false;
  ReadText(key, "", work);
  const int value = ReadYesNo(work);
  if (value >= 0) {
    *field = value;
    return true;
  }
  if (work[0] != '\0')
    Diagnose("the profile %s holds %s=%s, which is neither yes (Y) nor no (N); %s", ProfilePath(), key,
             EscapeControls(work).c_str(), instead);
  return false;
}

// The keys of a dyndns2 provider, read only when Provider names one. Tls=N
// sends the account in the clear, which is said at every start.
void LoadProvider(char (&work)[kWorkSize]) {
  ClientStateRecord &s = ClientState;
  provider_held_ = ProviderKeysHeld{};
  ReadText("Provider", "", s.Provider);
  s.ProviderTls = 1;
  own_server_replaced_ = false;
  own_server_[0] = '\0';
  if (s.Provider[0] == '\0') {
    ReadText("Server", "", own_server_);
    return;
  }
  provider_held_.provider = true;
  provider_held_.server =
      LoadProviderText("Server", s.ProviderServer, IsServerText, "a host name or address with an optional :port");
  provider_held_.path = LoadProviderText("Path", s.ProviderPath, IsPathText, "a path from '/' without blanks");
  provider_held_.ca_file = LoadProviderText("CaFile", s.CaFile, nullptr, "");
  provider_held_.check_ip =
      LoadProviderText("CheckIp", s.CheckIp, IsPageAddress, "an http:// or https:// address without blanks");
  provider_held_.tls = LoadYesNoKey("Tls", &s.ProviderTls, "HTTPS is used", work);
  if (s.ProviderTls == 0) {
    Diagnose(
        "warning: the profile %s says Tls=N: the login and password for the provider go over the network "
        "in the clear, readable by anyone on the way",
        ProfilePath());
  }
  ReadText("Group", "", s.ProviderGroup);
}

// The provider's settings SaveSettings writes, copied under StateLock: the
// Service page changes them while the worker reads them.
struct ProviderCopy {
  char Provider[kTextSize];
  char ProviderServer[kProviderServerSize];
  char ProviderPath[kProviderPathSize];
  std::int32_t ProviderTls;
  char CaFile[kCaFileSize];
  char CheckIp[kCheckIpSize];
};

/// REQUIRES: StateLock held.
void CopyProvider(ProviderCopy *c) {
  const ClientStateRecord &s = ClientState;
  CopyText(c->Provider, s.Provider);
  CopyText(c->ProviderServer, s.ProviderServer);
  CopyText(c->ProviderPath, s.ProviderPath);
  c->ProviderTls = s.ProviderTls;
  CopyText(c->CaFile, s.CaFile);
  CopyText(c->CheckIp, s.CheckIp);
}

// Writes a provider key where the profile held it or the Service page gave
// it a value other than the table's; a key held whose value went back to the
// table's is deleted. A key written is held from then on.
void SaveProviderText(const char *key, const char *value, bool *held) {
  if (value[0] != '\0') {
    WriteText(key, value);
    *held = true;
  } else if (*held) {
    PrfWriteProfileData(HINI_USERPROFILE, AppName, key, nullptr, 0);
    *held = false;
  }
}

// Writes back the provider keys the profile held, as they were read, and
// those the Service page set. With our own service (the profile's, or chosen
// on the page) the keys of a provider go, and a Server key of our own
// service's that a provider's had replaced comes back, so a profile of our
// own service keeps exactly the keys it had. CaFile, which only the profile
// sets, stays as it was.
void SaveProvider(const ProviderCopy &c) {
  ProviderKeysHeld &held = provider_held_;
  if (c.Provider[0] == '\0') {
    const struct {
      const char *key;
      bool *held;
    } dropped[] = {{"Provider", &held.provider}, {"Path", &held.path}, {"Tls", &held.tls}, {"CheckIp", &held.check_ip}};
    for (const auto &d : dropped) {
      if (*d.held) PrfWriteProfileData(HINI_USERPROFILE, AppName, d.key, nullptr, 0);
      *d.held = false;
    }
    if (own_server_replaced_ && own_server_[0] != '\0') {
      WriteText("Server", own_server_);
    } else if (held.server) {
      PrfWriteProfileData(HINI_USERPROFILE, AppName, "Server", nullptr, 0);
    }
    held.server = false;
    own_server_replaced_ = false;
    if (held.ca_file) WriteText("CaFile", c.CaFile);
    return;
  }
  WriteText("Provider", c.Provider);
  held.provider = true;
  // Our own service's Server key would name the provider's server: it goes
  // while a provider without a Server of its own is set.
  bool server_held = held.server || (own_server_[0] != '\0' && !own_server_replaced_);
  SaveProviderText("Server", c.ProviderServer, &server_held);
  held.server = server_held;
  own_server_replaced_ = own_server_[0] != '\0';
  SaveProviderText("Path", c.ProviderPath, &held.path);
  if (held.tls || c.ProviderTls == 0) {
    WriteText("Tls", c.ProviderTls == 1 ? "Y" : "N");
    held.tls = true;
  }
  if (held.ca_file) WriteText("CaFile", c.CaFile);
  SaveProviderText("CheckIp", c.CheckIp, &held.check_ip);
}

// The dual-stack keys the profile held with a usable value.
struct Ipv6KeysHeld {
  bool mode, temporary, suffix, query, last;
};
Ipv6KeysHeld ipv6_held_ = {};

// True when text can be an IPv6 suffix ("::1234", "::a:b:c:d"): hex digits,
// colons and dots; the suffix itself is checked where it is applied.
bool IsSuffixText(const char *text) {
  if (text[0] == '\0') return false;
  for (const char *p = text; *p != '\0'; ++p)
    if (std::strchr("0123456789abcdefABCDEF:.", *p) == nullptr) return false;
  return true;
}

// IPv6: N (or no key), Y, or only; anything else is said once, means N and
// stays in the profile as it is.
void LoadIpv6Mode(char (&work)[kWorkSize]) {
  ClientStateRecord &s = ClientState;
  s.Ipv6Mode = kIpv6Off;
  if (!ProfileHolds("IPv6")) return;
  ReadText("IPv6", "", work);
  const int value = ReadYesNo(work);
  if (value >= 0) {
    s.Ipv6Mode = value == 1 ? kIpv6Both : kIpv6Off;
  } else if (strcasecmp(work, "only") == 0) {
    s.Ipv6Mode = kIpv6Only;
  } else {
    if (work[0] != '\0')
      Diagnose("the profile %s holds IPv6=%s, which is none of Y, N and only; IPv4 alone is updated", ProfilePath(),
               EscapeControls(work).c_str());
    return;
  }
  ipv6_held_.mode = true;
}

// The other dual-stack keys: how the Local source picks its IPv6 address, the
// form of a custom provider's request and the AAAA record's last address.
void LoadIpv6(char (&work)[kWorkSize]) {
  ClientStateRecord &s = ClientState;
  ipv6_held_ = Ipv6KeysHeld{};
  LoadIpv6Mode(work);
  s.Ipv6Temporary = 0;
  ipv6_held_.temporary = LoadYesNoKey("IPv6Temporary", &s.Ipv6Temporary, "a stable address is preferred", work);
  ipv6_held_.suffix = LoadProviderText("IPv6Suffix", s.Ipv6Suffix, IsSuffixText, "an IPv6 suffix such as ::1234");
  s.Ipv6Query = kIpv6QueryPair;
  if (ProfileHolds("IPv6Query")) {
    ReadText("IPv6Query", "", work);
    if (strcasecmp(work, "pair") == 0 || strcasecmp(work, "myipv6") == 0) {
      s.Ipv6Query = strcasecmp(work, "pair") == 0 ? kIpv6QueryPair : kIpv6QueryMyipv6;
      ipv6_held_.query = true;
    } else if (work[0] != '\0') {
      Diagnose("the profile %s holds IPv6Query=%s, which is neither pair nor myipv6; pair is used", ProfilePath(),
               EscapeControls(work).c_str());
    }
  }
  ReadText("LastIP6", "", s.LastIP6);
  ipv6_held_.last = ProfileHolds("LastIP6");
}

// Writes the dual-stack keys the profile held, and those whose value is not
// the default (set on the Service page or by an update).
void SaveIpv6(const SettingsCopy &c) {
  const Ipv6KeysHeld &held = ipv6_held_;
  if (held.mode || c.Ipv6Mode != kIpv6Off)
    WriteText("IPv6", c.Ipv6Mode == kIpv6Only ? "only" : c.Ipv6Mode == kIpv6Both ? "Y" : "N");
  if (held.temporary || c.Ipv6Temporary == 1) WriteText("IPv6Temporary", c.Ipv6Temporary == 1 ? "Y" : "N");
  if (held.suffix || c.Ipv6Suffix[0] != '\0') WriteText("IPv6Suffix", c.Ipv6Suffix);
  if (held.query) WriteText("IPv6Query", c.Ipv6Query == kIpv6QueryMyipv6 ? "myipv6" : "pair");
  if (held.last || c.LastIP6[0] != '\0') WriteText("LastIP6", c.LastIP6);
}

}  // namespace

void LoadSettings() {
  char work[kWorkSize];
  // Runs before the worker thread exists, so the fields are written without
  // StateLock, which must not be held across profile reads or the store.
  ClientStateRecord &s = ClientState;
  ReadText("Login", "", s.Login);
  LoadPassword(s.Password);
  ReadText("Hostname", "", s.Hostname);
  ReadText("Domain", "", s.Domain);
  ReadText("Group", "", s.Group);
  s.GroupMode = s.Group[0] != '\0' ? 1 : 0;
  ReadText("Device", "", s.Device);
  if (ReadFlag("Proxy", "Y", work)) {
    s.IpSource = IpSourceProxy;
  } else {
    s.IpSource = ReadFlag("Nat", "Y", work) ? IpSourceNat : IpSourceLocal;
  }
  s.Daemon = ReadFlag("Daemon", "N", work) ? 1 : 0;
  s.Retry = LoadRetry(work);
  LoadServer();
  LoadProvider(work);
  LoadIpv6(work);
  s.IntervalIndex = ReadInt("Interval", kDefaultIntervalIndex);
  if (s.IntervalIndex < 0 || s.IntervalIndex >= kIntervalCount) {
    s.IntervalIndex = kDefaultIntervalIndex;
  }
  ReadText("LastIP", "", s.LastIP);
  char last_update[kAddressSize];
  ReadText("LastUpdate", "0", last_update);
  s.LastUpdate = ReadDecimal(last_update);
  s.X = ReadInt("X", 100);
  s.CX = ReadInt("CX", 540);
  s.Y = ReadInt("Y", 50);
  s.CY = ReadInt("CY", 520);
  s.SettingsChanged = 0;
  sodium_memzero(work, sizeof work);
}

void SaveSettings() {
  SettingsCopy c;
  ProviderCopy provider;
  {
    StateLockGuard hold;
    const ClientStateRecord &s = ClientState;
    CopyText(c.Login, s.Login);
    CopyText(c.Password, s.Password);
    CopyText(c.Hostname, s.Hostname);
    CopyText(c.Domain, s.Domain);
    CopyText(c.Group, s.Group);
    CopyText(c.FullGroup, FullGroup());
    c.GroupMode = s.GroupMode;
    CopyText(c.Device, s.Device);
    c.IpSource = s.IpSource;
    c.Daemon = s.Daemon;
    c.Retry = s.Retry;
    c.IntervalIndex = s.IntervalIndex;
    CopyText(c.LastIP, s.LastIP);
    c.LastUpdate = s.LastUpdate;
    c.X = s.X;
    c.Y = s.Y;
    c.CX = s.CX;
    c.CY = s.CY;
    c.Ipv6Mode = s.Ipv6Mode;
    c.Ipv6Temporary = s.Ipv6Temporary;
    CopyText(c.Ipv6Suffix, s.Ipv6Suffix);
    c.Ipv6Query = s.Ipv6Query;
    CopyText(c.LastIP6, s.LastIP6);
    CopyProvider(&provider);
  }

  char work[kWorkSize];
  ProfileBatch batch;  // the keys of one save go to disk in one write
  WriteText("Login", c.Login);
  SavePassword(c.Password);
  sodium_memzero(c.Password, sizeof c.Password);
  WriteText("Hostname", c.Hostname);
  WriteText("Domain", c.Domain);
  if (c.GroupMode == 1) {
    // A provider's group may be longer than the Group field holds: it goes
    // back whole.
    WriteText("Group", c.FullGroup);
  } else {
    PrfWriteProfileData(HINI_USERPROFILE, AppName, "Group", nullptr, 0);
  }
  WriteText("Device", c.Device);
  WriteText("Nat", "Y");
  if (c.IpSource == IpSourceProxy) {
    WriteText("Proxy", "Y");
  } else {
    WriteText("Proxy", "N");
    if (c.IpSource == IpSourceLocal) WriteText("Nat", "N");
  }
  WriteText("Daemon", c.Daemon == 1 ? "Y" : "N");
  if (retry_held_) WriteText("Retry", c.Retry == 1 ? "Y" : "N");
  WriteInt("Interval", c.IntervalIndex, work);
  WriteText("LastIP", c.LastIP);
  WriteInt("LastUpdate", c.LastUpdate, work);
  WriteInt("X", c.X, work);
  WriteInt("Y", c.Y, work);
  WriteInt("CX", c.CX, work);
  WriteInt("CY", c.CY, work);
  SaveProvider(provider);
  SaveIpv6(c);
}

void ResetSettingsForTesting() {
  password_memory_ = PasswordMemory{};
  retry_held_ = false;
  provider_held_ = ProviderKeysHeld{};
  own_server_[0] = '\0';
  own_server_replaced_ = false;
  ipv6_held_ = Ipv6KeysHeld{};
}

bool IsUsableProviderText(const char *key, const char *text) {
  if (std::strcmp(key, "Server") == 0) return IsServerText(text);
  if (std::strcmp(key, "Path") == 0) return IsPathText(text);
  if (std::strcmp(key, "CheckIp") == 0) return IsPageAddress(text);
  return false;
}
