// SPDX-License-Identifier: GPL-2.0-or-later
// The real program against the reference update service, headless, in a
// private network namespace: the background update of a stored success, the
// manual update of a first start, the German texts, one instance per profile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/e2e_fixture.h"

namespace {

const std::string kSetLine = std::string(kDemoName) + " set to 127.0.0.1.";

// The demo's profile: a stored success with background updating on, and the
// plain password of an earlier store, taken over at the first save.
std::vector<std::string> StoredSuccess() {
  return {"Login=demo",     std::string("Password=") + kDemoPassword,
          "Hostname=demo",  "Domain=kivro.test",
          "Device=lo",      "Proxy=N",
          "Nat=Y",          "Daemon=Y",
          "Interval=0",     "LastUpdate=1",
          "LastIP=10.1.2.3"};
}

// A first start: the same account, never updated.
std::vector<std::string> FirstStart() {
  return {"Login=demo",    std::string("Password=") + kDemoPassword,
          "Hostname=demo", "Domain=kivro.test",
          "Device=lo",     "Proxy=N",
          "Nat=Y",         "Daemon=Y",
          "Interval=0"};
}

class ReferenceServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.Start(kDemoPassword)) << ReadFile(box_.service() + "/service.err"); }

  void WriteProfile(const std::vector<std::string> &lines) { WriteFile(box_.profile(), ProfileText(lines)); }
  std::map<std::string, std::string> Saved() const { return ReadIniGroup(box_.profile(), "kivro"); }

  Sandbox box_;
  ReferenceService service_{box_};
  Client client_{box_};
};

TEST_F(ReferenceServiceTest, hidden_start_with_stored_success_updates_at_once_and_saves_on_sigterm) {
  WriteProfile(StoredSuccess());
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr(kSetLine, Ms(8000))) << client_.Stderr();
  EXPECT_EQ(service_.CountLog("host=\"demo.kivro.test\" ip=127.0.0.1 agent=\"OS/2 QEV 1.0.0\" -> status=1"), 1)
      << service_.Log();
  EXPECT_NE(service_.State().find("demo.kivro.test=127.0.0.1"), std::string::npos) << service_.State();

  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
  const auto saved = Saved();
  EXPECT_EQ(saved.count("Password"), 0u) << "a plain Password key is left in the profile";
  EXPECT_EQ(saved.at("LastIP"), "127.0.0.1");
  ASSERT_EQ(saved.count("LastUpdate"), 1u);
  EXPECT_GT(std::atoll(saved.at("LastUpdate").c_str()), 1) << "LastUpdate is the check's time";
  EXPECT_EQ(saved.at("Daemon"), "Y");
}

TEST_F(ReferenceServiceTest, own_service_run_maps_no_curl_or_tls_library) {
  // HTTP and TLS live in a module that only a provider loads: our own
  // service's run pays neither its mappings nor its start.
  WriteProfile(StoredSuccess());
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr(kSetLine, Ms(8000))) << client_.Stderr();
  const std::string maps = ReadFile("/proc/" + std::to_string(client_.pid()) + "/maps");
  ASSERT_NE(maps.find("kivro"), std::string::npos) << "no maps read";
  for (const char *library : {"kivro-https", "libcurl", "libgnutls", "libnettle", "libssl", "libcrypto"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped:\n" << maps;
  }
  EXPECT_EQ(client_.Stop(SIGTERM), 0) << client_.Stderr();
}

TEST_F(ReferenceServiceTest, stored_password_serves_the_next_run) {
  WriteProfile(StoredSuccess());
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr(kSetLine, Ms(8000))) << client_.Stderr();
  ASSERT_EQ(client_.Stop(SIGTERM), 0);
  ASSERT_EQ(Saved().count("Password"), 0u);

  // A changed LastIP makes the next check send again, now with the password
  // from the protected store; the service still points the host at 127.0.0.1.
  std::string profile = ReadFile(box_.profile());
  const std::size_t at = profile.find("LastIP=127.0.0.1");
  ASSERT_NE(at, std::string::npos) << profile;
  profile.replace(at, 16, "LastIP=10.0.0.9");
  WriteFile(box_.profile(), profile);
  Client again(box_);
  ASSERT_TRUE(again.Start("/HIDE"));
  const std::string already = std::string(kDemoName) + " was already set to 127.0.0.1.";
  ASSERT_TRUE(again.WaitForStderr(already, Ms(8000))) << again.Stderr();
  EXPECT_EQ(service_.CountLog("-> status=0"), 1) << "the stored password was not accepted:\n" << service_.Log();
  EXPECT_EQ(service_.CountLog("-> status=3"), 0) << service_.Log();
  EXPECT_EQ(again.Stop(SIGTERM), 0);
}

// A machine without a window names the service in its profile: with no
// KIVRO_SERVICE_HOST (a plain systemd unit), Server is the host the requests
// name; where the environment names one too, the environment wins.
TEST(ServerKeyTest, server_in_the_profile_names_the_service_unless_the_environment_does) {
  const struct {
    const char *label;
    std::string environment;  // an extra entry; a bare name removes the variable
    const char *host;         // as the requests name it
  } cases[] = {
      {"no environment", "KIVRO_SERVICE_HOST", "127.0.0.1"},
      {"the environment wins", "KIVRO_SERVICE_HOST=localhost", "localhost"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox box;
    FakeServiceProcess fake(box);
    ASSERT_TRUE(fake.Start("default * answer HTTP/1.0 200 OK\\r\\n\\r\\n127.0.0.1\n"));
    WriteFile(box.profile(), ProfileText({"Login=demo", "Hostname=demo", "Domain=kivro.test", "Server=127.0.0.1"}));
    Client client(box);
    ASSERT_TRUE(client.Start("/HIDE", {c.environment}));
    ASSERT_TRUE(WaitUntil([&] { return fake.Requests().size() >= 2; }, Ms(8000))) << client.Stderr();
    EXPECT_EQ(client.Stop(SIGTERM), 0) << client.Stderr();
    for (const FakeRequest &request : fake.Requests())
      EXPECT_EQ(request.bytes.rfind(std::string("GET http://") + c.host + "/ip.php ", 0), 0u) << request.bytes;
    EXPECT_EQ(ReadIniGroup(box.profile(), "kivro").at("Server"), "127.0.0.1") << "the key is kept";
  }
}

// A profile an older editor wrote in Latin-1: the password it holds is read
// (the service knows it in UTF-8), sent, and taken over into the store.
TEST(Latin1ProfileTest, password_in_latin1_is_read_sent_and_taken_over) {
  Sandbox box;
  ReferenceService service(box);
  ASSERT_TRUE(service.Start("gr\xc3\xbcn Sesam")) << ReadFile(box.service() + "/service.err");
  std::vector<std::string> profile = StoredSuccess();
  profile[1] = "Password=gr\xfcn Sesam";
  WriteFile(box.profile(), ProfileText(profile));
  Client client(box);
  ASSERT_TRUE(client.Start("/HIDE"));
  ASSERT_TRUE(client.WaitForStderr(kSetLine, Ms(8000))) << client.Stderr() << service.Log();
  EXPECT_NE(client.Stderr().find("key Password in [kivro]"), std::string::npos) << client.Stderr();
  EXPECT_EQ(client.Stop(SIGTERM), 0) << client.Stderr();
  const auto saved = ReadIniGroup(box.profile(), "kivro");
  EXPECT_EQ(saved.count("Password"), 0u);
  EXPECT_EQ(saved.at("LastIP"), "127.0.0.1");
  EXPECT_EQ(saved.at("Login"), "demo");
}

TEST_F(ReferenceServiceTest, sigusr1_on_first_start_makes_the_manual_update_that_starts_background_updating) {
  WriteProfile(FirstStart());
  ASSERT_TRUE(client_.Start("/HIDE"));
  // The worker detects the addresses (two visible-address queries), and then,
  // with no LastUpdate, does not update by itself.
  ASSERT_TRUE(WaitUntil([&] { return service_.CountLog("GET \"/ip.php\"") >= 2; }, Ms(8000))) << service_.Log();
  EXPECT_FALSE(client_.WaitForStderr(kSetLine, Ms(1000))) << "a first start updated without being asked";
  EXPECT_EQ(service_.CountLog("/update.php"), 0);

  ASSERT_TRUE(client_.ManualUpdate([&] { return client_.Stderr().find(kSetLine) != std::string::npos; }))
      << client_.Stderr();
  EXPECT_EQ(service_.CountLog("-> status=1"), 1) << service_.Log();
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  auto saved = Saved();
  EXPECT_EQ(saved.at("LastIP"), "127.0.0.1");
  EXPECT_GT(std::atoll(saved["LastUpdate"].c_str()), 0) << "the manual update did not start background updating";
  EXPECT_EQ(saved.count("Password"), 0u);

  // The next start checks at once: the address is unchanged, so nothing is sent.
  Client again(box_);
  ASSERT_TRUE(again.Start("/HIDE"));
  ASSERT_TRUE(again.WaitForStderr(std::string(kDemoName) + " was already set to 127.0.0.1.", Ms(8000)))
      << again.Stderr();
  EXPECT_EQ(service_.CountLog("/update.php"), 1) << "an unchanged address was sent again";
  EXPECT_EQ(again.Stop(SIGTERM), 0);
}

TEST_F(ReferenceServiceTest, second_start_on_the_same_profile_says_one_is_running_and_leaves) {
  WriteProfile(StoredSuccess());
  ASSERT_TRUE(client_.Start("/HIDE"));
  ASSERT_TRUE(client_.WaitForStderr(kSetLine, Ms(8000))) << client_.Stderr();
  const int requests = service_.CountLog(" GET ");

  Client second(box_, "second");
  ASSERT_TRUE(second.Launch("/HIDE", {}, 2));
  int code = -1;
  ASSERT_TRUE(second.process().WaitExit(Ms(5000), &code)) << "the second instance kept running";
  EXPECT_EQ(code, 1) << "a refused start ends with code 1";
  EXPECT_NE(second.Stderr().find("already running"), std::string::npos) << second.Stderr();
  EXPECT_EQ(service_.CountLog(" GET "), requests) << "the second instance talked to the service";

  EXPECT_TRUE(client_.process().running());
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
  EXPECT_EQ(Saved().at("LastIP"), "127.0.0.1");
}

// The German language module, chosen by the process locale or by the
// profile's country override.
struct LanguageCase {
  const char *name;
  std::vector<std::string> env;
  std::vector<std::string> profile_extra;
};

class LanguageTest : public ReferenceServiceTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageTest, german_module_texts_reach_standard_error) {
  std::vector<std::string> lines = StoredSuccess();
  for (const std::string &l : GetParam().profile_extra) lines.push_back(l);
  WriteProfile(lines);
  ASSERT_TRUE(client_.Start("/HIDE", GetParam().env));
  const std::string german = std::string(kDemoName) + " auf 127.0.0.1 gesetzt.";
  ASSERT_TRUE(client_.WaitForStderr(german, Ms(8000))) << client_.Stderr();
  EXPECT_EQ(client_.Stderr().find(kSetLine), std::string::npos) << "the English text was logged as well";
  EXPECT_EQ(client_.Stop(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageTest,
    ::testing::Values(LanguageCase{"locale", {"LANG=de_DE.UTF-8", "LOCPATH=" KIVRO_E2E_LOCPATH}, {}},
                      LanguageCase{"profile_country", {}, {"iCountry=49"}}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

}  // namespace
