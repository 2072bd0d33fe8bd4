// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of one whole background check: UpdateWorkerWakeUp with the interval
// passed, the port-80 and port-8245 queries and the local query, against an
// answering service on the loopback, with and without the update that a
// changed address sends. Next to it, a wake-up whose interval has not passed:
// what the worker costs every minute while it idles.
//
// Run it in the private namespace: tests/netns/in-netns build-bench/bench_update_worker

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/loopback_server.h"
#include "platform/base/clock.h"
#include "state/client_state.h"
#include "tests/support/test_clock.h"
#include "update/update_worker.h"

namespace {

constexpr ULONG kStart = 1700000000;
constexpr std::int32_t kIntervalIndex = 0;  // 5 minutes
constexpr const char kOtherAddress[] = "192.0.2.1";

/// Settings of a headless client with background updating on, the service
/// source on port 80 and no pages to post to.
void SetUpState() {
  StateLockGuard hold;
  std::strcpy(ClientState.Login, "bench");
  std::strcpy(ClientState.Password, "secret");
  std::strcpy(ClientState.Hostname, "home");
  std::strcpy(ClientState.Domain, "example.org");
  std::strcpy(ClientState.Device, "lo");
  ClientState.GroupMode = 0;
  ClientState.IpSource = IpSourceNat;
  ClientState.Daemon = 1;
  ClientState.IntervalIndex = kIntervalIndex;
  ClientState.ProxyFailed = 0;
  ClientState.NatFailed = 0;
  ClientState.SettingsChanged = 0;
  ClientState.hwndHostPage = 0;
  ClientState.hwndStatusPage = 0;
}

/// Makes the next wake-up find the interval passed, with LastIP as given.
void ArmCheck(const char *last_ip) {
  StateLockGuard hold;
  ClientState.LastUpdate = static_cast<std::int32_t>(TestClockNow() - IntervalSeconds(kIntervalIndex));
  std::strcpy(ClientState.LastIP, last_ip);
}

bool CheckSucceeded() {
  StateLockGuard hold;
  return ClientState.LastUpdate == static_cast<std::int32_t>(TestClockNow()) &&
         std::strcmp(ClientState.LastIP, "127.0.0.1") == 0;
}

/// state.range(0): 1 when the address changed, so the check sends an update.
void BM_WakeUpCheck(benchmark::State &state) {
  const bool changed = state.range(0) != 0;
  SetUpState();
  for (auto _ : state) {
    ArmCheck(changed ? kOtherAddress : "127.0.0.1");
    UpdateWorkerWakeUp();
    if (!CheckSucceeded()) {
      state.SkipWithError("the check did not succeed");
      break;
    }
  }
}

void BM_WakeUpIdle(benchmark::State &state) {
  SetUpState();
  {
    StateLockGuard hold;
    ClientState.LastUpdate = static_cast<std::int32_t>(TestClockNow());
    std::strcpy(ClientState.LastIP, "127.0.0.1");
  }
  for (auto _ : state) UpdateWorkerWakeUp();
  StateLockGuard hold;
  if (ClientState.LastUpdate != static_cast<std::int32_t>(TestClockNow()))
    state.SkipWithError("an idle wake-up changed LastUpdate");
}

BENCHMARK(BM_WakeUpCheck)->ArgName("update_sent")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_WakeUpIdle);

}  // namespace

int main(int argc, char **argv) {
  if (!InsidePrivateNamespace(argv[0])) return 2;
  LoadServiceHost();
  UseTestClock(kStart);

  LoopbackServer service;
  std::string error;
  if (!service.Start({kNatPort, kProxyPort}, error)) {
    std::fprintf(stderr, "%s: cannot start the answering service: %s\n", argv[0], error.c_str());
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
