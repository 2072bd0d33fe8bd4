// SPDX-License-Identifier: GPL-2.0-or-later
// A bounded soak of the provider path: the real worker thread on the test
// clock, a custom dyndns2 provider over HTTPS (the reference service with
// certificates of a throwaway authority), IPv6=Y, the Proxy source through
// the service's check-ip page over IPv4 and IPv6 (::1), and rounds of the
// Local source on a veth interface with a global IPv6 address (rtnetlink
// dumps). The registered addresses change now and then, so updates are
// sent, and now and then the update meets a fault: dnserr, 911, HTTP 503, a
// connection closed during the handshake, a certificate for another name.
// Every result is written to a logbook as the Status page writes it.
//
// It checks that every check posts the one result it should, that resident
// memory and open descriptors stay flat after a warm-up, that no lock is
// held across a network call or a post (as the other soak, whose link wrap
// of WinPostMsg this program shares) nor StateLock across an HTTPS request,
// and that the profile read back at the
// end holds the provider's settings and LastIP/LastIP6 as saved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/thread.h"
#include "platform/https/https_client.h"
#include "platform/net/net.h"
#include "platform/pm/pm_win.h"
#include "platform/profile/profile.h"
#include "protocol/protocol_in_use.h"
#include "protocol/provider_result.h"
#include "resources/program_resources.h"
#include "state/client_state.h"
#include "state/settings.h"
#include "tests/support/fake_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_files.h"
#include "tests/tools/service_process.h"
#include "tests/tools/test_certificates.h"
#include "tests/update/soak_support.h"
#include "tools/update-service/password.h"
#include "update/log_result.h"
#include "update/update_worker.h"

std::atomic<int> https_requests{0};

// Every HTTPS request of the program's libraries is counted here first (the
// link wraps the symbol). One made while StateLock is held aborts in HttpsGet
// itself, through the blocking check the fixture sets (net::SetBlockingCheck).
extern "C" int __real__Z8HttpsGetRK17KivroHttpsRequestP16KivroHttpsAnswer(const KivroHttpsRequest &request,
                                                                          KivroHttpsAnswer *answer);
extern "C" int __wrap__Z8HttpsGetRK17KivroHttpsRequestP16KivroHttpsAnswer(const KivroHttpsRequest &request,
                                                                          KivroHttpsAnswer *answer) {
  ++https_requests;
  return __real__Z8HttpsGetRK17KivroHttpsRequestP16KivroHttpsAnswer(request, answer);
}

namespace {

// Each check costs two to four TLS handshakes on the loopback.
constexpr int kChecks = 1200;
// Curl's and GnuTLS's first uses, thread stacks and allocator arenas settle
// within the first checks; from then on resident memory stays within a few
// pages.
constexpr int kWarmUpChecks = 300;
constexpr int kSampleEvery = 100;
constexpr long kResidentMarginKb = 256;
constexpr int kGuardMs = 30000;
constexpr ULONG kStart = 1'800'000'000;
constexpr int kClosingPort = 4443;  // the stub that closes during the handshake

constexpr char kPassword[] = "Sesam&Oeffne=42 x";
constexpr char kName[] = "demo.kivro.test";

/// Where the provider's update goes during one iteration.
enum class Behaviour { kGood, kDnsErr, kServerTrouble, kHttp503, kHandshakeClosed, kWrongName };

/// Runs a shell command quietly; true when it exited 0.
bool Shell(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

/// The reference service on an HTTPS port of its own, with the demo account
/// (its answer fixed by account_lines, if any) and the demo name.
class ProviderService {
 public:
  bool Start(const IssuedCertificate &cert, const std::string &account_lines) {
    static const bool hashing = InitPasswordHashing();
    (void)hashing;
    const std::string hash = HashPassword(kPassword, HashCost::kMinimum).value_or("");
    WriteFile(process_.config_path(), "[account demo]\npassword_hash=" + hash + "\n" + account_lines + "\n[host " +
                                          kName + "]\naccount=demo\n");
    return process_.Start({"--tls-port", "0", "--tls-cert", cert.cert, "--tls-key", cert.key});
  }
  int tls_port() const { return process_.port(2); }
  /// Lines of its request log that hold text.
  std::size_t CountLog(const std::string &text) const { return CountOf(ReadFile(process_.log_path()), text); }
  std::string StderrText() const { return process_.StderrText(); }

 private:
  TempFolder dir_{"kivro-provider-soak-service"};
  ServiceProcess process_{dir_};
};

// What the recording pages received, and the logbook the results go to.
struct Received {
  int results = 0;
  UpdateResult last_result = ResultOk;
  int failures_logged = 0;
};
Received received;
HWND status_page = 0;
HWND logbook = 0;

MRESULT RecorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER && hwnd == status_page) {
    const USHORT form = SHORT1FROMMP(mp1);
    if (form == kStatusResult || form == kStatusRetriedResult) {
      ++received.results;
      received.last_result = static_cast<UpdateResult>(mp2);
      received.failures_logged +=
          LogResult(logbook, received.last_result, kName, SHORT2FROMMP(mp1), form == kStatusRetriedResult);
      // The logbook is the window's; here only its lines' making is soaked.
      WinSetWindowText(logbook, "");
    }
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

/// The settings a provider's run saves, as text, for comparing the record
/// with a reload.
std::string ProviderSettings() {
  StateLockGuard hold;
  const ClientStateRecord &s = ClientState;
  return std::string("Provider=") + s.Provider + " Server=" + s.ProviderServer +
         " Tls=" + std::to_string(s.ProviderTls) + " CaFile=" + s.CaFile + " CheckIp=" + s.CheckIp +
         " IPv6=" + std::to_string(s.Ipv6Mode) + " Login=" + s.Login + " Password=" + s.Password +
         " Hostname=" + s.Hostname + " Domain=" + s.Domain + " Device=" + s.Device +
         " IpSource=" + std::to_string(s.IpSource) + " LastIP=" + s.LastIP + " LastIP6=" + s.LastIP6 +
         " LastUpdate=" + std::to_string(s.LastUpdate);
}

class ProviderSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    Shell("ip link del lan0");
    ASSERT_TRUE(Shell("ip link add lan0 type veth peer name lan1")) << "cannot create a veth pair";
    ASSERT_TRUE(Shell("ip link set lan1 up"));
    ASSERT_TRUE(Shell("ip link set lan0 up"));
    ASSERT_TRUE(SetLocalAddresses(1));

    const char *shm = "/dev/shm";
    temp_ = std::make_unique<TempFolder>("kivro-provider-soak", access(shm, W_OK) == 0 ? shm : "");
    folder_ = temp_->path();
    old_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);  // the error file lands here
    std::filesystem::create_directories(folder_ + "/config");
    env_.emplace_back(std::make_unique<ScopedEnv>("KIVRO_PROFILE", (folder_ + "/config/user.ini").c_str()));
    env_.emplace_back(std::make_unique<ScopedEnv>("KIVRO_SECRETS", "file"));
    env_.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (folder_ + "/data").c_str()));
    env_.emplace_back(std::make_unique<ScopedEnv>("KIVRO_NET_TIMEOUT", "10"));
    // Curl reads these: the machine's own proxy never takes the loopback's requests.
    for (const char *proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      env_.emplace_back(std::make_unique<ScopedEnv>(proxy));

    authority_ = std::make_unique<TestAuthority>(*certs_);
    const IssuedCertificate good = authority_->Issue("service", {"localhost", "127.0.0.1", "::1"});
    const IssuedCertificate other = authority_->Issue("other", {"other.kivro.test"});
    const struct {
      Behaviour behaviour;
      const IssuedCertificate &cert;
      const char *account_lines;
    } services[] = {{Behaviour::kGood, good, ""},
                    {Behaviour::kDnsErr, good, "answer=dnserr"},
                    {Behaviour::kServerTrouble, good, "answer=911"},
                    {Behaviour::kHttp503, good, "answer=503"},
                    {Behaviour::kWrongName, other, ""}};
    for (const auto &s : services) {
      services_.push_back(std::make_unique<ProviderService>());
      ASSERT_TRUE(services_.back()->Start(s.cert, s.account_lines)) << services_.back()->StderrText();
      servers_[static_cast<int>(s.behaviour)] = "localhost:" + std::to_string(services_.back()->tls_port());
    }
    NewClosingPeer();
    servers_[static_cast<int>(Behaviour::kHandshakeClosed)] = "127.0.0.1:" + std::to_string(kClosingPort);

    const std::string check_ip = "https://" + servers_[0] + "/checkip";
    WriteFile(folder_ + "/config/user.ini",
              "[kivro]\nProvider=custom\nServer=" + servers_[0] + "\nCaFile=" + authority_->ca_file() +
                  "\nCheckIp=" + check_ip + "\nLogin=demo\nPassword=" + kPassword +
                  "\nHostname=demo\nDomain=kivro.test\nDevice=lan0\nProxy=Y\nNat=N\nDaemon=Y\nRetry=N\n"
                  "Interval=0\nIPv6=Y\n");
    LoadServiceHost();
    PrfResetForTesting();
    ResetSettingsForTesting();
    ResetUpdateWorkerForTesting();
    ResetProtocolInUseForTesting();
    net::SetBlockingCheck(StateLockHeld);
    UseTestClock(kStart);

    ClientState.hab = WinInitialize(0);
    ASSERT_NE(ClientState.hab, 0u);
    ASSERT_NE(WinCreateMsgQueue(ClientState.hab, 0), 0u);
    WinSetProgramResources(ProgramResources());
    ASSERT_TRUE(WinRegisterClass(ClientState.hab, "ProviderSoakRecorder", RecorderProc, 0, 0));
    status_page =
        WinCreateWindow(HWND_OBJECT, "ProviderSoakRecorder", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr, nullptr);
    logbook =
        WinCreateWindow(HWND_OBJECT, WC_MLE, "", MLS_READONLY, 0, 0, 100, 100, 0, HWND_TOP, 295, nullptr, nullptr);
    ASSERT_NE(status_page, 0u);
    ASSERT_NE(logbook, 0u);
    LoadSettings();
    {
      StateLockGuard hold;
      ASSERT_STREQ(ClientState.Provider, "custom");
      ASSERT_EQ(ClientState.Ipv6Mode, kIpv6Both);
      ASSERT_EQ(ClientState.IpSource, IpSourceProxy);
      ClientState.hwndStatusPage = status_page;
    }
  }

  void TearDown() override {
    LeaveTestClock();
    std::filesystem::current_path(old_folder_);
    env_.clear();
    Shell("ip link del lan0");
  }

  /// Moves the worker off the test clock before the process ends, its
  /// last check at the good service.
  void LeaveTestClock() {
    if (!worker_started_) return;
    {
      StateLockGuard hold;
      CopyText(ClientState.ProviderServer, servers_[0].c_str());
    }
    EXPECT_TRUE(MoveWorkerToSystemClock(
        status_page, received.results, [this] { Dispatch(); }, kGuardMs))
        << "the worker did not leave the test clock";
  }

  /// A fresh peer that reads the client's hello and closes without a word.
  /// The fake service keeps every request and connection thread until it
  /// stops: a fresh one now and then.
  void NewClosingPeer() {
    closing_.reset();
    FakeService::Options closing;
    closing.ports = {kClosingPort};
    closing.request_wait = std::chrono::milliseconds(20);
    closing_ = std::make_unique<FakeService>(closing);
    ASSERT_TRUE(closing_->Start()) << closing_->Error();
    closing_->SetDefault(FakeAction::CloseWithoutAnswer());
  }

  /// lan0's addresses for round k: 10.9.0.k/24 and 2001:db8:1::k/64, the
  /// round before's removed.
  bool SetLocalAddresses(int k) {
    Shell("ip addr flush dev lan0 scope global");
    const std::string n = std::to_string(k);
    local_v4_ = "10.9.0." + n;
    local_v6_ = "2001:db8:1::" + n;
    return Shell("ip addr add " + local_v4_ + "/24 dev lan0") &&
           Shell("ip -6 addr add " + local_v6_ + "/64 dev lan0 nodad");
  }

  void Dispatch() {
    QMSG qmsg{};
    while (WinPeekMsg(ClientState.hab, &qmsg, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(ClientState.hab, &qmsg);
  }

  /// The Status page's Update button at the good service: send, take the
  /// result in, save. True when it succeeded.
  bool ManualUpdate() {
    char name[kNameSize];
    {
      StateLockGuard hold;
      CopyText(ClientState.ProviderServer, servers_[0].c_str());
      if (std::strcmp(ClientState.CurrentAddress, NoAddress) == 0) return false;
      FormName(name);
    }
    const UpdateResult result = SendUpdateInUse(name, kProxyPort, true);
    TakeInManualResult(result);
    ++manual_updates_;
    return IsUpdateSuccess(result);
  }

  std::unique_ptr<TempFolder> certs_ = std::make_unique<TempFolder>("kivro-provider-soak-certs");
  std::unique_ptr<TestAuthority> authority_;
  std::vector<std::unique_ptr<ProviderService>> services_;
  std::unique_ptr<FakeService> closing_;
  std::string servers_[6];  // by Behaviour
  std::unique_ptr<TempFolder> temp_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::string folder_;
  std::filesystem::path old_folder_;
  std::string local_v4_;
  std::string local_v6_;
  bool worker_started_ = false;
  int manual_updates_ = 0;
};

/// What a check's update is answered with at the service of behaviour.
UpdateResult ExpectedFault(Behaviour behaviour) {
  switch (behaviour) {
    case Behaviour::kDnsErr: return ResultOfCode(Dyndns2Code::kDnsErr);
    case Behaviour::kServerTrouble: return ResultOfCode(Dyndns2Code::kServerTrouble);
    case Behaviour::kHttp503: return ResultOfCode(Dyndns2Code::kHttpServerError);
    default: return ResultOk;  // a transfer's failure: any, as long as it is no success
  }
}

TEST_F(ProviderSoak, twelve_hundred_https_checks_keep_memory_and_descriptors_flat_and_settings_whole) {
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, UpdateWorker, 0, 0, 25000), NO_ERROR);
  worker_started_ = true;
  ASSERT_TRUE(WaitForSleepers(1, kGuardMs)) << "the worker never went to sleep";
  Dispatch();
  ASSERT_EQ(received.results, 0) << "no check before an update succeeded";

  std::vector<long> resident;
  int descriptors = -1;
  ResidentKb();  // the measurements take memory of their own the first time
  OpenDescriptors();
  int checks = 0;
  int sampled_at = -1;
  int resident_at = -1;
  int unexpected = 0;
  int updates = 0;
  int faults = 0;
  int local_checks = 0;
  int local_round = 1;
  int proxy_checks = 0;
  for (int i = 1; checks < kChecks; ++i) {
    if (checks > 0 && checks % kSampleEvery == 0 && checks != sampled_at) {
      sampled_at = checks;
      NewClosingPeer();
    }
    if (checks >= kWarmUpChecks && checks == sampled_at && resident_at != checks) {
      resident_at = checks;
      if (descriptors < 0) descriptors = OpenDescriptors();
      EXPECT_EQ(OpenDescriptors(), descriptors) << "after " << checks << " checks";
      resident.push_back(ResidentKb());
    }

    // Rounds of the Proxy source and of the Local source.
    const bool local = (i / 30) % 3 == 2;
    const Behaviour behaviour = i % 11 == 3    ? Behaviour::kDnsErr
                                : i % 13 == 5  ? Behaviour::kServerTrouble
                                : i % 17 == 7  ? Behaviour::kHttp503
                                : i % 19 == 9  ? Behaviour::kHandshakeClosed
                                : i % 23 == 11 ? Behaviour::kWrongName
                                               : Behaviour::kGood;
    // A new address now and then, and at every fault, so the fault meets an update.
    const bool new_address = i % 4 == 0 || behaviour != Behaviour::kGood;
    if (local && new_address) {
      ASSERT_TRUE(SetLocalAddresses(++local_round % 250 + 1));
    }

    bool stopped;
    {
      StateLockGuard hold;
      stopped = ClientState.LastUpdate == 0;
    }
    // Stopped by a failure (or not yet started): a manual update starts it again.
    if (stopped) {
      ASSERT_TRUE(ManualUpdate()) << "iteration " << i << ": the manual update failed";
    }

    std::string v4;
    std::string v6;
    bool send;
    {
      StateLockGuard hold;
      ClientState.IpSource = local ? IpSourceLocal : IpSourceProxy;
      if (!local && new_address) {
        // The records point elsewhere (another client, a provider's reset).
        std::snprintf(ClientState.LastIP, sizeof ClientState.LastIP, "198.51.100.%d", 1 + i % 250);
        if (i % 3 == 0) std::snprintf(ClientState.LastIP6, sizeof ClientState.LastIP6, "2001:db8:9::%x", i);
      }
      CopyText(ClientState.ProviderServer, servers_[static_cast<int>(behaviour)].c_str());
      v4 = local ? local_v4_ : "127.0.0.1";
      v6 = local ? local_v6_ : "::1";
      send = v4 != ClientState.LastIP || v6 != ClientState.LastIP6 || ClientState.SettingsChanged != 0;
    }
    // The check-ip page is asked at each check, not answered from the last one.
    ForgetCheckIpAnswer();

    const int results_before = received.results;
    std::uint32_t interval;
    {
      StateLockGuard hold;
      interval = IntervalSeconds(ClientState.IntervalIndex);
    }
    AdvanceTestClock(interval);
    ASSERT_TRUE(WaitForSleepers(1, kGuardMs)) << "the worker did not come back to sleep in iteration " << i;
    Dispatch();

    // The interval passed: every wake-up is a check, and posts one result.
    ASSERT_EQ(received.results, results_before + 1) << "iteration " << i;
    ++checks;
    local_checks += local;
    proxy_checks += !local;
    const UpdateResult result = received.last_result;
    if (!send) {
      if (result != StatusAlreadySet) {
        ++unexpected;
        ADD_FAILURE() << "iteration " << i << ": result " << result << " for nothing to send";
      }
      continue;
    }
    ++updates;
    bool as_expected;
    if (behaviour == Behaviour::kGood) {
      as_expected = result == ResultProviderGood || result == ResultProviderNochg;
    } else {
      ++faults;
      const UpdateResult fault = ExpectedFault(behaviour);
      as_expected = fault != ResultOk ? result == fault : IsHttpsFailure(result);
    }
    if (!as_expected) {
      ++unexpected;
      ADD_FAILURE() << "iteration " << i << " (behaviour " << static_cast<int>(behaviour) << ", local " << local
                    << "): result " << result;
      continue;
    }
    if (behaviour == Behaviour::kGood) {
      StateLockGuard hold;
      EXPECT_EQ(ClientState.LastIP, v4) << "iteration " << i;
      EXPECT_EQ(ClientState.LastIP6, v6) << "iteration " << i;
    }
  }
  std::printf(
      "provider soak: %d checks (%d on the Local source), %d updates, %d faults, "
      "%d manual updates, %d failure lines, resident %ld to %ld kB, %d descriptors\n",
      checks, local_checks, updates, faults, manual_updates_, received.failures_logged,
      resident.empty() ? 0 : resident.front(),
      resident.empty() ? 0 : *std::max_element(resident.begin(), resident.end()), descriptors);
  EXPECT_EQ(unexpected, 0);
  EXPECT_GT(local_checks, 0);
  EXPECT_GT(faults, 20);
  EXPECT_EQ(received.failures_logged, faults) << "each fault's line, and no other, is a failure";
  EXPECT_GT(manual_updates_, 0);
  // The check-ip page was asked at each check: over IPv4 for the service
  // sources (also beside the Local source), over IPv6 for the Proxy source's
  // AAAA record.
  const std::string check_ip = "GET \"/checkip\" agent=\"Ovinta kivro/1.0.0\" -> 200 ";
  EXPECT_GE(services_[0]->CountLog(check_ip + "127.0.0.1"), static_cast<std::size_t>(checks));
  EXPECT_GE(services_[0]->CountLog(check_ip + "::1"), static_cast<std::size_t>(proxy_checks));
  EXPECT_GE(https_requests.load(), checks + proxy_checks + updates) << "requests that passed the lock's check";

  if (!kSanitized) {
    ASSERT_GE(resident.size(), 2u);
    const long highest = *std::max_element(resident.begin(), resident.end());
    EXPECT_LE(highest - resident.front(), kResidentMarginKb)
        << "resident memory grew from " << resident.front() << " kB to " << highest << " kB";
  }

  // The last save, with the worker asleep, and a start's read of it.
  {
    StateLockGuard hold;
    CopyText(ClientState.ProviderServer, servers_[0].c_str());
  }
  SaveSettings();
  const std::string saved = ProviderSettings();
  EXPECT_EQ(saved.find("LastIP6= "), std::string::npos) << saved;
  struct stat st {};
  ASSERT_EQ(stat(ProfilePath(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  PrfResetForTesting();
  ResetSettingsForTesting();
  {
    StateLockGuard hold;
    const ClientStateRecord copy = ClientState;
    ClientState = ClientStateRecord{};
    ClientState.hab = copy.hab;
  }
  LoadSettings();
  EXPECT_EQ(ProviderSettings(), saved);
}

}  // namespace
