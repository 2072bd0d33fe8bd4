// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/settings.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile/profile.h"
#include "platform/secrets/password_store.h"
#include "state/client_state.h"
#include "tests/support/dead_stack.h"
#include "tests/support/folder_watch.h"
#include "tests/support/freed_heap.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_profile.h"
#include "tests/support/test_files.h"

#ifdef KIVRO_PASSWORD_STORE_STAND_IN
// The password store library is not built yet: a stand-in for its two entry
// points, enough for these tests, which always install their own store.
namespace {
PasswordStore *installed_store_ = nullptr;
}  // namespace
PasswordStore &CurrentPasswordStore() { return *installed_store_; }
void SetPasswordStore(PasswordStore *store) { installed_store_ = store; }
#endif

namespace {

// A password store that records what it is asked and can be made to fail.
class FakePasswordStore : public PasswordStore {
 public:
  SecretStatus Load(const char *profile_path, char *out, std::size_t size) override {
    ++loads;
    load_path = profile_path;
    out[0] = '\0';
    if (status == SecretStatus::kFound) CopyText(out, size, held.c_str());
    return status;
  }
  bool Store(const char *profile_path, const char *password) override {
    stores.emplace_back(password);
    store_path = profile_path;
    lock_held_in_store = lock_held_in_store || StateLockHeld();
    if (!store_works) return false;
    switch (keeps) {
      case Keeps::kWhatIsStored: held = password, status = SecretStatus::kFound; break;
      case Keeps::kNothing: held.clear(), status = SecretStatus::kAbsent; break;
      case Keeps::kACutCopy: held = std::string(password).substr(0, 3), status = SecretStatus::kFound; break;
      case Keeps::kUnreadable: held.clear(), status = SecretStatus::kUnreadable; break;
    }
    return true;
  }
  const char *Name() const override { return "fake-store"; }

  SecretStatus status = SecretStatus::kAbsent;
  std::string held;
  bool store_works = true;
  // What a write that the store takes leaves there for the next read.
  enum class Keeps { kWhatIsStored, kNothing, kACutCopy, kUnreadable };
  Keeps keeps = Keeps::kWhatIsStored;
  int loads = 0;
  std::vector<std::string> stores;
  std::string load_path, store_path;
  bool lock_held_in_store = false;
};

std::vector<std::string> FolderEntries(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (const dirent *e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsForTesting();
    SetPasswordStore(&store_);
    ClientState = ClientStateRecord{};
  }
  void TearDown() override { SetPasswordStore(nullptr); }
  // A profile as an earlier run or the user left it.
  void Seed(const std::string &text) { profile_.Seed(text); }
  // The next start: the profile read from disk again, the record fresh.
  void Restart() {
    PrfResetForTesting();
    ResetSettingsForTesting();
    ClientState = ClientStateRecord{};
    LoadSettings();
  }
  std::string FileText() const { return ReadFile(path_); }
  /// A first load of a profile of the kivro keys given, and a save; what
  /// they said on standard error.
  std::string FirstLoadAndSave(const std::string &keys) {
    Seed("[kivro]\n" + keys);
    ResetSettingsForTesting();
    ClientState = ClientStateRecord{};
    testing::internal::CaptureStderr();
    LoadSettings();
    SaveSettings();
    return testing::internal::GetCapturedStderr();
  }
  /// That said holds part, or is empty when part is.
  static void ExpectSaid(const std::string &said, const char *part) {
    if (part[0] == '\0') {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(part), std::string::npos) << said;
    }
  }
  static std::string Stored(const char *key) {
    char buffer[128];
    PrfQueryProfileString(HINI_USERPROFILE, AppName, key, "<absent>", buffer, sizeof buffer);
    return buffer;
  }
  static bool HasKey(const char *key) {
    ULONG size = 0;
    return PrfQueryProfileSize(HINI_USERPROFILE, AppName, key, &size) != FALSE;
  }
  void ExpectNotInFile(const std::string &secret) const {
    EXPECT_EQ(FileText().find(secret), std::string::npos) << "found in the profile: " << secret;
  }

  FakePasswordStore store_;
  TempProfile profile_{"kivro-settings"};
  const std::string &folder_ = profile_.folder();
  const std::string &path_ = profile_.path();
};

TEST_F(SettingsTest, first_start_gives_the_defaults) {
  ClientState.SettingsChanged = 1;
  LoadSettings();
  const ClientStateRecord &s = ClientState;
  for (const char *text : {s.Login, s.Password, s.Hostname, s.Domain, s.Group, s.Device, s.LastIP}) {
    EXPECT_STREQ(text, "");
  }
  EXPECT_EQ(s.GroupMode, 0);
  EXPECT_EQ(s.IpSource, IpSourceProxy);
  EXPECT_EQ(s.Daemon, 0);
  EXPECT_EQ(s.IntervalIndex, 3);
  EXPECT_EQ(s.LastUpdate, 0);
  EXPECT_EQ(s.X, 100);
  EXPECT_EQ(s.Y, 50);
  EXPECT_EQ(s.CX, 540);
  EXPECT_EQ(s.CY, 520);
  EXPECT_EQ(s.SettingsChanged, 0);
  EXPECT_EQ(store_.loads, 1);
  EXPECT_EQ(store_.load_path, path_);
}

TEST_F(SettingsTest, every_setting_survives_a_restart) {
  const std::string long_text(79, 'l');
  ClientStateRecord &s = ClientState;
  CopyText(s.Login, long_text.c_str());
  CopyText(s.Password, "pw-Zq9!x");
  CopyText(s.Hostname, "host");
  CopyText(s.Domain, "example.test");
  CopyText(s.Group, "the group");
  s.GroupMode = 1;
  CopyText(s.Device, "lan1");
  s.IpSource = IpSourceLocal;
  s.Daemon = 1;
  s.IntervalIndex = 0;
  CopyText(s.LastIP, "203.000.113.255");
  s.LastUpdate = -12345;
  s.X = -20;
  s.Y = 7;
  s.CX = 800;
  s.CY = 2147483647;
  SaveSettings();
  EXPECT_NE(FileText().find("LastUpdate=-12345"), std::string::npos) << FileText();
  ExpectNotInFile("pw-Zq9!x");

  Restart();
  EXPECT_EQ(std::string(s.Login), long_text);
  EXPECT_STREQ(s.Password, "pw-Zq9!x");
  EXPECT_STREQ(s.Hostname, "host");
  EXPECT_STREQ(s.Domain, "example.test");
  EXPECT_STREQ(s.Group, "the group");
  EXPECT_EQ(s.GroupMode, 1);
  EXPECT_STREQ(s.Device, "lan1");
  EXPECT_EQ(s.IpSource, IpSourceLocal);
  EXPECT_EQ(s.Daemon, 1);
  EXPECT_EQ(s.IntervalIndex, 0);
  EXPECT_STREQ(s.LastIP, "203.000.113.255");
  EXPECT_EQ(s.LastUpdate, -12345);
  EXPECT_EQ(s.X, -20);
  EXPECT_EQ(s.Y, 7);
  EXPECT_EQ(s.CX, 800);
  EXPECT_EQ(s.CY, 2147483647);
}

TEST_F(SettingsTest, stored_texts_longer_than_their_fields_are_cut) {
  const std::string hundred(100, 'a');
  const std::string before_e_acute(78, 'b');
  Seed("[kivro]\nLogin=" + hundred + "\nHostname=" + before_e_acute + "\xc3\xa9\nLastIP=1234567890123456789\n");
  LoadSettings();
  EXPECT_EQ(std::string(ClientState.Login), hundred.substr(0, 79));
  EXPECT_EQ(std::string(ClientState.Hostname), before_e_acute);  // é would need bytes 79 and 80
  EXPECT_EQ(std::string(ClientState.LastIP), "123456789012345");
}

TEST_F(SettingsTest, address_source_is_coded_in_proxy_and_nat_both_ways) {
  const struct {
    USHORT source;
    const char *proxy;
    const char *nat;
  } cases[] = {
      {IpSourceProxy, "Y", "Y"},
      {IpSourceNat, "N", "Y"},
      {IpSourceLocal, "N", "N"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    ClientState = ClientStateRecord{};
    ClientState.IpSource = c.source;
    SaveSettings();
    EXPECT_EQ(Stored("Proxy"), c.proxy);
    EXPECT_EQ(Stored("Nat"), c.nat);
    Restart();
    EXPECT_EQ(ClientState.IpSource, c.source);
  }
}

TEST_F(SettingsTest, address_source_loads_from_the_first_character_of_the_pair) {
  const struct {
    const char *keys;
    USHORT expected;
  } cases[] = {
      {"", IpSourceProxy},
      {"Proxy=Yes\nNat=N\n", IpSourceProxy},
      {"Proxy=N\n", IpSourceNat},  // Nat missing: its default "Y"
      {"Proxy=y\nNat=N\n", IpSourceLocal},
      {"Proxy=y\n", IpSourceNat},
      {"Proxy=\nNat=Y\n", IpSourceNat},
      {"Proxy=N\nNat=n\n", IpSourceLocal},
      {"Proxy=N\nNat=\n", IpSourceLocal},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    Seed(std::string("[kivro]\n") + c.keys);
    ClientState = ClientStateRecord{};
    LoadSettings();
    EXPECT_EQ(ClientState.IpSource, c.expected);
  }
}

TEST_F(SettingsTest, numbers_and_flags_read_by_their_rules) {
  const struct {
    const char *keys;
    std::int32_t daemon, interval, last_update;
  } cases[] = {
      {"Daemon=Y\n", 1, 3, 0},
      {"Daemon=Yes please\n", 1, 3, 0},
      {"Daemon=y\n", 0, 3, 0},
      {"Daemon=\n", 0, 3, 0},
      {"Interval=7\n", 0, 3, 0},  // outside the table: the default
      {"Interval=-1\n", 0, 3, 0},
      {"Interval=4\n", 0, 4, 0},
      {"Interval=2 minutes\n", 0, 2, 0},
      {"Interval=none\n", 0, 0, 0},  // no digits reads as 0, a valid index
      {"LastUpdate=-5\n", 0, 3, -5},
      {"LastUpdate=  12xyz\n", 0, 3, 12},
      {"LastUpdate=abc\n", 0, 3, 0},
      {"LastUpdate=\n", 0, 3, 0},
      // Only 15 characters are read, and the value is clamped to 32 bits.
      {"LastUpdate=12345678901234567890\n", 0, 3, 2147483647},
      {"LastUpdate=000000000000001234\n", 0, 3, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    Seed(std::string("[kivro]\n") + c.keys);
    ClientState = ClientStateRecord{};
    LoadSettings();
    EXPECT_EQ(ClientState.Daemon, c.daemon);
    EXPECT_EQ(ClientState.IntervalIndex, c.interval);
    EXPECT_EQ(ClientState.LastUpdate, c.last_update);
  }
}

// Retry: a missing key means on headless and off with a display, and is
// written back only when the profile held it, so the default keeps following
// the face that runs. Yes and no are read in their common spellings; any
// other value keeps the face's default, is said once and stays as written.
TEST_F(SettingsTest, retry_defaults_to_the_face_and_is_written_back_only_when_held) {
  const struct {
    const char *keys;
    bool display;
    std::int32_t retry;
    const char *saved;  // the key after a save, "<absent>" when not written
    bool said;          // one message about the value
  } cases[] = {
      {"", false, 1, "<absent>", false},
      {"", true, 0, "<absent>", false},
      {"Retry=Y\n", true, 1, "Y", false},
      {"Retry=N\n", false, 0, "N", false},
      {"Retry=y\n", true, 1, "Y", false},
      {"Retry=yes\n", true, 1, "Y", false},
      {"Retry=TRUE\n", true, 1, "Y", false},
      {"Retry=1\n", true, 1, "Y", false},
      {"Retry=n\n", false, 0, "N", false},
      {"Retry=No\n", false, 0, "N", false},
      {"Retry=false\n", false, 0, "N", false},
      {"Retry=0\n", false, 0, "N", false},
      {"Retry=\tyes \n", true, 1, "Y", false},
      {"Retry=\n", false, 1, "", false},  // empty: the default, left as it is
      {"Retry=maybe\n", false, 1, "maybe", true},
      {"Retry=maybe\n", true, 0, "maybe", true},
      {"Retry=Yes please\n", true, 0, "Yes please", true},
      {"Retry=2\n", false, 1, "2", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.display ? " with a display" : " headless"));
    if (c.display)
      setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    else
      unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    const std::string said = FirstLoadAndSave(c.keys);
    EXPECT_EQ(ClientState.Retry, c.retry);
    EXPECT_EQ(Stored("Retry"), c.saved);
    EXPECT_EQ(CountOf(said, "Retry="), c.said ? 1u : 0u) << said;
  }
  unsetenv("WAYLAND_DISPLAY");
}

// Server names our own service's host, so that a unit needs no environment;
// the environment wins, a Provider makes it the provider's, and a value that
// is no host keeps the host there is. A port cannot be honoured (the sources
// need ports 8245 and 80): it is refused and the host is taken.
TEST_F(SettingsTest, server_names_the_service_host_unless_the_environment_or_a_provider_does) {
  const struct {
    const char *keys;
    const char *environment;  // KIVRO_SERVICE_HOST, nullptr when unset
    const char *host;         // ServiceHost after the load
    const char *said;         // a part of the one message, "" for none
  } cases[] = {
      {"", nullptr, "localhost", ""},
      {"Server=updates.example.net\n", nullptr, "updates.example.net", ""},
      {"Server=203.0.113.7\n", nullptr, "203.0.113.7", ""},
      {"Server=updates.example.net\n", "from-env.example", "from-env.example", ""},
      {"Server=updates.example.net\nProvider=dyndns\n", nullptr, "localhost", ""},
      {"Server=updates.example.net\nProvider=\n", nullptr, "updates.example.net", ""},
      {"Server=updates.example.net:8245\n", nullptr, "updates.example.net", "the port 8245"},
      {"Server=updates.example.net:0\n", nullptr, "localhost", "is not a host name"},
      {"Server=updates.example.net:65536\n", nullptr, "localhost", "is not a host name"},
      {"Server=updates.example.net:http\n", nullptr, "localhost", "is not a host name"},
      {"Server=updates.example.net:\n", nullptr, "localhost", "is not a host name"},
      {"Server=two words\n", nullptr, "localhost", "is not a host name"},
      {"Server=[::1]:80\n", nullptr, "localhost", "is not a host name"},
      {"Server=http://updates.example.net/\n", nullptr, "localhost", "is not a host name"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " KIVRO_SERVICE_HOST=" + (c.environment ? c.environment : "(unset)"));
    const ScopedEnv environment("KIVRO_SERVICE_HOST", c.environment);
    CopyText(ServiceHost, c.environment != nullptr ? c.environment : "localhost");  // as LoadServiceHost leaves it
    Seed(std::string("[kivro]\n") + c.keys);
    ClientState = ClientStateRecord{};
    testing::internal::CaptureStderr();
    LoadSettings();
    SaveSettings();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(ServiceHost, c.host);
    if (c.said[0] == '\0') {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(CountOf(said, "Server"), 1u) << said;
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    const bool seeded = std::string(c.keys).find("Server=") != std::string::npos;
    EXPECT_EQ(FileText().find("Server=") != std::string::npos, seeded) << "the key is kept as it is, never written";
  }
  CopyText(ServiceHost, "localhost");
}

// A provider's keys: read only with a Provider, each bad value said once and
// replaced by the provider's own (the key left as written), Tls=N said at
// every start; a profile without a Provider gets none of them written.
TEST_F(SettingsTest, provider_keys_load_with_their_defaults_and_bad_values_are_said_once) {
  const struct {
    const char *keys;
    const char *server;
    const char *path;
    std::int32_t tls;
    const char *check_ip;
    const char *said;  // a part of the one message, "" for none
  } cases[] = {
      {"", "", "", 1, "", ""},
      {"Provider=dyndns\n", "", "", 1, "", ""},
      {"Provider=custom\nServer=dyn.example.net:8443\nPath=/update\nCheckIp=https://ip.example.net/\n",
       "dyn.example.net:8443", "/update", 1, "https://ip.example.net/", ""},
      {"Provider=custom\nServer=two words\n", "", "", 1, "", "Server=two words"},
      {"Provider=custom\nServer=dyn.example.net:0\n", "", "", 1, "", "Server=dyn.example.net:0"},
      {"Provider=custom\nServer=[2001:db8::1]:8443\n", "[2001:db8::1]:8443", "", 1, "", ""},
      {"Provider=custom\nServer=[::1]\n", "[::1]", "", 1, "", ""},
      {"Provider=custom\nServer=::1\n", "::1", "", 1, "", ""},
      {"Provider=custom\nServer=[::1\n", "", "", 1, "", "Server=[::1, which is not a host name"},
      {"Provider=custom\nServer=[::1]:65536\n", "", "", 1, "", "Server=[::1]:65536"},
      {"Provider=custom\nServer=[::1]x\n", "", "", 1, "", "Server=[::1]x"},
      {"Provider=custom\nPath=nic/update\n", "", "", 1, "", "Path=nic/update"},
      {"Provider=custom\nCheckIp=ip.example.net\n", "", "", 1, "", "CheckIp=ip.example.net"},
      {"Provider=custom\nTls=maybe\n", "", "", 1, "", "Tls=maybe"},
      {"Provider=custom\nTls=N\n", "", "", 0, "", "go over the network in the clear"},
      {"Provider=custom\nTls=no\n", "", "", 0, "", "in the clear"},
      {"Tls=N\nPath=/x\n", "", "", 1, "", ""},  // no provider: the keys mean nothing
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string said = FirstLoadAndSave(c.keys);
    EXPECT_STREQ(ClientState.ProviderServer, c.server);
    EXPECT_STREQ(ClientState.ProviderPath, c.path);
    EXPECT_EQ(ClientState.ProviderTls, c.tls);
    EXPECT_STREQ(ClientState.CheckIp, c.check_ip);
    ExpectSaid(said, c.said);
    // Every key stays as the user wrote it; none is added.
    for (const char *key : {"Provider", "Server", "Path", "Tls", "CheckIp", "CaFile"}) {
      const std::string line = std::string(key) + "=";
      const std::size_t at = std::string(c.keys).find(line);
      EXPECT_EQ(FileText().find("\n" + line) != std::string::npos || FileText().starts_with(line),
                at != std::string::npos)
          << key << "\n"
          << FileText();
    }
  }
}

// The dual-stack keys: each read by its rule, a bad value said once and
// left in the profile, and written back only where held or not the default,
// so an IPv4-only profile gains no key.
TEST_F(SettingsTest, ipv6_keys_load_by_their_rules_and_an_ipv4_profile_gains_none) {
  const struct {
    const char *keys;
    std::int32_t mode;
    std::int32_t temporary;
    const char *suffix;
    std::int32_t query;
    const char *said;     // a part of the one message, "" for none
    const char *written;  // the dual-stack lines of the saved profile, in order
  } cases[] = {
      {"", kIpv6Off, 0, "", kIpv6QueryPair, "", ""},
      {"IPv6=N\n", kIpv6Off, 0, "", kIpv6QueryPair, "", "IPv6=N\n"},
      {"IPv6=Y\n", kIpv6Both, 0, "", kIpv6QueryPair, "", "IPv6=Y\n"},
      {"IPv6=yes\n", kIpv6Both, 0, "", kIpv6QueryPair, "", "IPv6=Y\n"},
      {"IPv6=Only\n", kIpv6Only, 0, "", kIpv6QueryPair, "", "IPv6=only\n"},
      {"IPv6=both\n", kIpv6Off, 0, "", kIpv6QueryPair, "IPv6=both", "IPv6=both\n"},
      {"IPv6Temporary=Y\nIPv6Suffix=::1234\nIPv6Query=myipv6\n", kIpv6Off, 1, "::1234", kIpv6QueryMyipv6, "",
       "IPv6Temporary=Y\nIPv6Suffix=::1234\nIPv6Query=myipv6\n"},
      {"IPv6Suffix=::12g4\n", kIpv6Off, 0, "", kIpv6QueryPair, "IPv6Suffix=::12g4", "IPv6Suffix=::12g4\n"},
      {"IPv6Query=both\n", kIpv6Off, 0, "", kIpv6QueryPair, "IPv6Query=both", "IPv6Query=both\n"},
      {"IPv6Temporary=often\n", kIpv6Off, 0, "", kIpv6QueryPair, "IPv6Temporary=often", "IPv6Temporary=often\n"},
      {"LastIP6=2001:db8::7\n", kIpv6Off, 0, "", kIpv6QueryPair, "", "LastIP6=2001:db8::7\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string said = FirstLoadAndSave(c.keys);
    EXPECT_EQ(ClientState.Ipv6Mode, c.mode);
    EXPECT_EQ(ClientState.Ipv6Temporary, c.temporary);
    EXPECT_STREQ(ClientState.Ipv6Suffix, c.suffix);
    EXPECT_EQ(ClientState.Ipv6Query, c.query);
    ExpectSaid(said, c.said);
    std::string written;
    std::istringstream lines(FileText());
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("IPv6") || line.starts_with("LastIP6")) written += line + "\n";
    EXPECT_EQ(written, c.written);
  }
}

// What the page or an update sets is saved and read back by the next start.
TEST_F(SettingsTest, ipv6_settings_set_at_run_time_survive_a_restart) {
  Seed("[kivro]\nProvider=custom\nServer=dyn.example.net\n");
  LoadSettings();
  ClientState.Ipv6Mode = kIpv6Only;
  ClientState.Ipv6Temporary = 1;
  CopyText(ClientState.LastIP6, "2001:db8:1::5");
  SaveSettings();
  Restart();
  EXPECT_EQ(ClientState.Ipv6Mode, kIpv6Only);
  EXPECT_EQ(ClientState.Ipv6Temporary, 1);
  EXPECT_STREQ(ClientState.LastIP6, "2001:db8:1::5");
  ClientState.Ipv6Mode = kIpv6Off;  // held now: written as N, not dropped
  SaveSettings();
  EXPECT_EQ(Stored("IPv6"), "N");
}

// A provider's group may hold 20 full names: it is sent and saved whole.
TEST_F(SettingsTest, a_providers_long_group_is_kept_whole) {
  std::string group;
  for (int i = 0; i < 20; ++i)
    group += (i > 0 ? "," : "") + std::string("host-number-") + std::to_string(i) + ".example.org";
  Seed("[kivro]\nProvider=custom\nServer=dyn.example.net\nGroup=" + group + "\n");
  LoadSettings();
  EXPECT_EQ(ClientState.GroupMode, 1);
  EXPECT_EQ(std::string(FullGroup()), group);
  SaveSettings();
  EXPECT_NE(FileText().find("Group=" + group + "\n"), std::string::npos) << FileText();
}

TEST_F(SettingsTest, group_mode_follows_a_non_empty_group_key) {
  // On with an empty text: an empty Group is stored, and the next start is host mode.
  ClientState.GroupMode = 1;
  SaveSettings();
  EXPECT_TRUE(HasKey("Group"));
  EXPECT_EQ(Stored("Group"), "");
  Restart();
  EXPECT_EQ(ClientState.GroupMode, 0);

  // Off: the key goes, the text stays for this run only.
  CopyText(ClientState.Group, "g1");
  ClientState.GroupMode = 1;
  SaveSettings();
  EXPECT_EQ(Stored("Group"), "g1");
  ClientState.GroupMode = 0;
  SaveSettings();
  EXPECT_FALSE(HasKey("Group"));
  EXPECT_STREQ(ClientState.Group, "g1");
  Restart();
  EXPECT_STREQ(ClientState.Group, "");
  EXPECT_EQ(ClientState.GroupMode, 0);
}

TEST_F(SettingsTest, save_works_from_a_copy_while_the_worker_writes) {
  std::atomic<bool> stop{false};
  std::atomic<bool> written{false};
  std::thread worker([&] {
    for (std::int32_t n = 1; !stop.load(); ++n) {
      {
        StateLockGuard hold;
        ClientState.LastUpdate = n;
        CopyText(ClientState.LastIP, n % 2 ? "10.0.0.1" : "10.0.0.22");
      }
      written = true;
    }
  });
  CopyText(ClientState.Password, "pw-changing");
  // The saves race the worker's writes, not its start.
  while (!written.load()) std::this_thread::yield();
  for (int i = 0; i < 5; ++i) SaveSettings();
  stop = true;
  worker.join();
  EXPECT_FALSE(store_.lock_held_in_store);
  const std::string ip = Stored("LastIP");
  EXPECT_TRUE(ip == "10.0.0.1" || ip == "10.0.0.22") << ip;
}

TEST_F(SettingsTest, plain_password_of_an_earlier_store_is_taken_over_and_deleted) {
  Seed("[kivro]\nLogin=me\nPassword=pw-plain-Zq9\n");
  LoadSettings();
  EXPECT_STREQ(ClientState.Password, "pw-plain-Zq9");
  SaveSettings();
  EXPECT_EQ(store_.stores, std::vector<std::string>{"pw-plain-Zq9"});
  EXPECT_EQ(store_.store_path, path_);
  EXPECT_FALSE(HasKey("Password"));
  ExpectNotInFile("pw-plain-Zq9");
  Restart();
  EXPECT_STREQ(ClientState.Password, "pw-plain-Zq9");  // now from the store
  EXPECT_STREQ(ClientState.Login, "me");
}

TEST_F(SettingsTest, protected_password_is_written_only_when_it_changed) {
  store_.status = SecretStatus::kFound;
  store_.held = "pw-first";
  LoadSettings();
  EXPECT_STREQ(ClientState.Password, "pw-first");
  SaveSettings();
  SaveSettings();
  EXPECT_TRUE(store_.stores.empty());

  CopyText(ClientState.Password, "pw-second");
  SaveSettings();
  SaveSettings();
  EXPECT_EQ(store_.stores, std::vector<std::string>{"pw-second"});
  ExpectNotInFile("pw-second");

  CopyText(ClientState.Password, "");  // the user cleared it
  SaveSettings();
  EXPECT_EQ(store_.stores, (std::vector<std::string>{"pw-second", ""}));
}

// Headless, a Password key is the only way to change the password: it wins
// over whatever the store holds, is stored at the start (only when it
// differs), leaves the profile with one line that says so, and is the
// password of the run and of the next one.
TEST_F(SettingsTest, a_password_in_the_profile_wins_over_the_stored_one) {
  struct Case {
    const char *label;
    SecretStatus status;
    const char *held;
    bool stored;  // the store is written
  };
  const Case cases[] = {
      {"another password stored", SecretStatus::kFound, "pw-old", true},
      {"the same password stored", SecretStatus::kFound, "pw-new-Zq9", false},
      {"nothing stored", SecretStatus::kAbsent, "", true},
      {"the store cannot be read", SecretStatus::kUnreadable, "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    store_ = FakePasswordStore{};
    store_.status = c.status;
    store_.held = c.held;
    Seed("[kivro]\nLogin=me\nPassword=pw-new-Zq9\n");
    ResetSettingsForTesting();
    ClientState = ClientStateRecord{};
    testing::internal::CaptureStderr();
    LoadSettings();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(ClientState.Password, "pw-new-Zq9");
    EXPECT_EQ(ClientState.PasswordUnreadable, 0);
    EXPECT_EQ(store_.stores, c.stored ? std::vector<std::string>{"pw-new-Zq9"} : std::vector<std::string>{});
    // Gone from the file at the start, not only at the first save.
    ExpectNotInFile("pw-new-Zq9");
    EXPECT_NE(FileText().find("Login=me"), std::string::npos) << FileText();
    EXPECT_EQ(CountOf(said, "was taken over into the password store (fake-store)"), 1u) << said;
    EXPECT_EQ(said.find("pw-new-Zq9"), std::string::npos) << said;
    SaveSettings();
    EXPECT_EQ(store_.stores.size(), c.stored ? 1u : 0u) << "stored again at the save";
    Restart();
    EXPECT_STREQ(ClientState.Password, "pw-new-Zq9");
  }
}

// An empty Password key (a profile made from an example) sets nothing: the
// stored password stays, and the key goes without a word.
TEST_F(SettingsTest, an_empty_password_key_keeps_the_stored_password) {
  store_.status = SecretStatus::kFound;
  store_.held = "pw-kept";
  Seed("[kivro]\nPassword=\n");
  testing::internal::CaptureStderr();
  LoadSettings();
  SaveSettings();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(ClientState.Password, "pw-kept");
  EXPECT_TRUE(store_.stores.empty());
  EXPECT_FALSE(HasKey("Password"));
  EXPECT_EQ(said.find("taken over"), std::string::npos) << said;
}

TEST_F(SettingsTest, first_start_without_a_password_does_not_reach_the_store) {
  LoadSettings();
  SaveSettings();
  EXPECT_TRUE(store_.stores.empty());
}

TEST_F(SettingsTest, unreadable_store_is_not_overwritten_by_the_empty_text) {
  store_.status = SecretStatus::kUnreadable;
  testing::internal::CaptureStderr();
  LoadSettings();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("fake-store"), std::string::npos) << said;
  EXPECT_NE(said.find("cannot be read"), std::string::npos) << said;
  EXPECT_STREQ(ClientState.Password, "");
  EXPECT_EQ(ClientState.PasswordUnreadable, 1) << "an update would go out with the empty text";
  SaveSettings();
  SaveSettings();
  EXPECT_TRUE(store_.stores.empty());
  EXPECT_EQ(ClientState.PasswordUnreadable, 1);

  CopyText(ClientState.Password, "pw-typed-new");
  SaveSettings();
  EXPECT_EQ(store_.stores, std::vector<std::string>{"pw-typed-new"});
  EXPECT_EQ(ClientState.PasswordUnreadable, 0) << "the store holds the password now";
  EXPECT_FALSE(HasKey("Password"));
  ExpectNotInFile("pw-typed-new");
}

// The program's static data, where a second clear copy kept for the life of
// the process would lie. Read byte by byte, redzones of a sanitizer build
// included, so neither an interceptor nor the sanitizer looks at them.
extern "C" char __data_start[], _end[];
__attribute__((no_sanitize("address"))) int StaticCopies(const std::string &secret) {
  int copies = 0;
  for (const char *p = __data_start; p + secret.size() <= _end; ++p) {
    if (p == ClientState.Password) continue;  // the record's own field
    std::size_t i = 0;
    while (i < secret.size() && p[i] == secret[i]) ++i;
    if (i == secret.size()) ++copies;
  }
  return copies;
}

// The settings know whether a save must reach the store without a second
// clear copy of the password, in static data or on the stack.
TEST_F(SettingsTest, no_copy_of_the_password_is_kept_beside_the_record) {
  const std::string secret = "pw-kept-once-Zq9-long";
  store_.status = SecretStatus::kFound;
  store_.held = secret;
  EXPECT_FALSE(LeftOnStack(secret, [] { LoadSettings(); }));
  EXPECT_EQ(ClientState.Password, secret);
  EXPECT_EQ(StaticCopies(secret), 0);
  EXPECT_FALSE(LeftOnStack(secret, [] { SaveSettings(); }));
  EXPECT_TRUE(store_.stores.empty()) << "the unchanged password was stored again";

  const std::string typed = "pw-typed-later-Zq9-long";
  CopyText(ClientState.Password, typed.c_str());
  EXPECT_FALSE(LeftOnStack(typed, [] { SaveSettings(); }));
  EXPECT_EQ(store_.stores, std::vector<std::string>{typed});
  EXPECT_EQ(StaticCopies(typed), 0);
  SaveSettings();
  EXPECT_EQ(store_.stores.size(), 1u) << "the stored password is still recognised";
}

// Once the first run has taken the password from the profile, no clear copy
// of it goes back to the heap unwiped: neither the file's bytes as read, nor
// the values read from them, nor the texts the profile hands out, nor what it
// keeps of the file until the next start.
TEST_F(SettingsTest, the_password_taken_from_the_profile_leaves_no_copy_in_freed_heap) {
  const struct {
    const char *label;
    std::string in_file;  // the value as the file holds it
  } cases[] = {
      {"UTF-8", "pw-from-the-profile-Zq9-long"},
      {"Latin-1, as its bytes stand", "gr\xfcn-from-the-profile-Zq9"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    store_ = FakePasswordStore{};
    ResetSettingsForTesting();
    Seed("[kivro]\nLogin=me\nPassword=" + c.in_file + "\nHostname=h\n");
    testing::internal::CaptureStderr();
    {
      const FreedHeapWatch watch(c.in_file);
      LoadSettings();
      SaveSettings();
      EXPECT_EQ(watch.unwiped(), 0) << "while the run goes on";
      PrfResetForTesting();  // what the profile holds is let go
      EXPECT_EQ(watch.unwiped(), 0);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(store_.stores.size(), 1u);
    ExpectNotInFile(c.in_file);
  }
}

TEST_F(SettingsTest, failed_store_write_keeps_the_plain_key_and_writes_nothing_in_clear) {
  store_.store_works = false;
  Seed("[kivro]\nPassword=pw-plain-old\n");
  LoadSettings();
  EXPECT_EQ(store_.stores, std::vector<std::string>{"pw-plain-old"});  // tried at the start
  EXPECT_EQ(Stored("Password"), "pw-plain-old");
  CopyText(ClientState.Password, "pw-new-Zq9");
  SaveSettings();
  EXPECT_EQ(store_.stores, (std::vector<std::string>{"pw-plain-old", "pw-new-Zq9"}));
  ExpectNotInFile("pw-new-Zq9");
  EXPECT_EQ(Stored("Password"), "pw-plain-old");  // not lost before the store holds one
  SaveSettings();                                 // tried again at the next save
  EXPECT_EQ(store_.stores.size(), 3u);
  store_.store_works = true;
  SaveSettings();
  EXPECT_FALSE(HasKey("Password"));
  ExpectNotInFile("pw-plain-old");
}

// A profile from an older editor: the Latin-1 values are read, sent and kept,
// and the plain password goes to the store before it leaves the file.
TEST_F(SettingsTest, values_that_are_not_utf8_are_taken_as_latin1_and_never_lost) {
  Seed("[kivro]\nLogin=M\xfcller\nPassword=gr\xfcn\nHostname=h\xf6he\n");
  testing::internal::CaptureStderr();
  LoadSettings();
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(ClientState.Login, "M\xc3\xbcller");
  EXPECT_STREQ(ClientState.Password, "gr\xc3\xbcn");
  EXPECT_STREQ(ClientState.Hostname, "h\xc3\xb6he");
  SaveSettings();
  EXPECT_EQ(store_.stores, std::vector<std::string>{"gr\xc3\xbcn"});
  EXPECT_FALSE(HasKey("Password"));
  const std::string text = FileText();
  EXPECT_NE(text.find("Login=M\xc3\xbcller\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Hostname=h\xc3\xb6he\n"), std::string::npos) << text;
  Restart();
  EXPECT_STREQ(ClientState.Login, "M\xc3\xbcller");
  EXPECT_STREQ(ClientState.Password, "gr\xc3\xbcn");
}

// The plain key goes only when the store gives back the very password: a
// store that took the write but holds something else keeps it in the file.
TEST_F(SettingsTest, plain_password_goes_only_once_the_store_gives_it_back) {
  struct Case {
    const char *label;
    FakePasswordStore::Keeps keeps;
    bool key_goes;
  };
  const Case cases[] = {
      {"holds it", FakePasswordStore::Keeps::kWhatIsStored, true},
      {"loses it", FakePasswordStore::Keeps::kNothing, false},
      {"holds it cut", FakePasswordStore::Keeps::kACutCopy, false},
      {"cannot be read back", FakePasswordStore::Keeps::kUnreadable, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    store_ = FakePasswordStore{};
    store_.keeps = c.keeps;
    Seed("[kivro]\nPassword=pw-plain-Zq9\n");
    ResetSettingsForTesting();
    testing::internal::CaptureStderr();
    LoadSettings();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(store_.stores, std::vector<std::string>{"pw-plain-Zq9"});
    EXPECT_EQ(HasKey("Password"), !c.key_goes);
    if (!c.key_goes) {
      EXPECT_NE(said.find("does not give back"), std::string::npos) << said;
      EXPECT_EQ(said.find("pw-plain-Zq9"), std::string::npos) << said;
      testing::internal::CaptureStderr();
      SaveSettings();  // tried again at the next save
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(store_.stores.size(), 2u);
      EXPECT_EQ(Stored("Password"), "pw-plain-Zq9");
    }
  }
}

// Every key of one save reaches the disk in one replacement of the file.
TEST_F(SettingsTest, one_save_is_one_write) {
  FolderWatch watch(folder_);
  ASSERT_TRUE(watch.ok());
  ClientStateRecord &s = ClientState;
  CopyText(s.Login, "me");
  CopyText(s.Password, "pw-Zq9");
  CopyText(s.Group, "g");
  s.GroupMode = 1;
  s.IpSource = IpSourceLocal;
  SaveSettings();  // a first save: every key is new
  EXPECT_EQ(watch.RenamesTo("user.ini"), 1);
  SaveSettings();  // nothing changed
  EXPECT_EQ(watch.RenamesTo("user.ini"), 0);
  s.LastUpdate = 77;
  s.GroupMode = 0;
  SaveSettings();
  EXPECT_EQ(watch.RenamesTo("user.ini"), 1);
  EXPECT_EQ(Stored("Nat"), "N");
  EXPECT_FALSE(HasKey("Group"));
}

// A save killed at any moment leaves the settings of the save before it or
// its own, whole: never the Nat source that a Local save passes through on
// its way, and the next start removes what the killed save left.
TEST_F(SettingsTest, save_killed_at_any_moment_leaves_whole_settings) {
  CopyText(ClientState.Login, "me");
  ClientState.IpSource = IpSourceLocal;
  SaveSettings();
  constexpr int kRounds = 200;
  constexpr std::int32_t kStride = 1000000;  // more saves than a round makes
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      for (std::int32_t n = 1;; ++n) {
        ClientState.LastUpdate = round * kStride + n;  // each save changes the file
        if (write(ready[1], "s", 1) != 1) _exit(1);
        SaveSettings();
      }
    }
    close(ready[1]);
    // Killed once its saves have begun, at a moment that varies from round to round.
    char seen[4];
    const std::size_t want = 1 + static_cast<std::size_t>(round % 4);
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = read(ready[0], seen, want - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    for (int yield = round % 5; yield > 0; --yield) sched_yield();
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    ASSERT_EQ(got, want) << "the saving child ended early";

    testing::internal::CaptureStderr();
    Restart();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(ClientState.IpSource, IpSourceLocal) << FileText();
    ASSERT_STREQ(ClientState.Login, "me") << FileText();
    const std::int32_t last = ClientState.LastUpdate;
    ASSERT_TRUE(last == 0 || last / kStride <= round) << last;
    ASSERT_EQ(FolderEntries(folder_), std::vector<std::string>{"user.ini"});
  }
}

}  // namespace
