// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of reading a profile as a start does, against its size: a file of
// N keys written to a private folder, read anew in each iteration (the first
// query loads and normalises the whole file). Google Benchmark fits the
// times to a complexity: linear is what a start should cost.
//
// No network: build-bench/bench_profile runs anywhere.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/profile/profile.h"

namespace {

std::string MakeFolder() {
  char folder[] = "/tmp/kivro-bench-profile-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  return folder;
}

// A [kivro] group with the program's own keys and n more, one of them twice.
void WriteProfile(const std::string &path, std::int64_t n) {
  std::ofstream out(path);
  out << "[kivro]\nLogin=bench\nHostname=home\nDomain=example.org\nProxy=N\nNat=Y\n";
  for (std::int64_t i = 0; i < n; ++i) out << "Key" << i << "=value " << i << "\n";
  out << "Login=bench\n";
}

void BM_LoadProfile(benchmark::State &state) {
  const std::string folder = MakeFolder();
  const std::string path = folder + "/user.ini";
  WriteProfile(path, state.range(0));
  setenv("KIVRO_PROFILE", path.c_str(), 1);
  std::fclose(stderr);  // the repeated key is said at every load
  char login[80];
  for (auto _ : state) {
    PrfResetForTesting();
    PrfQueryProfileString(HINI_USERPROFILE, "kivro", "Login", "", login, sizeof login);
    benchmark::DoNotOptimize(login);
  }
  state.SetComplexityN(state.range(0));
  PrfResetForTesting();
  unlink(path.c_str());
  rmdir(folder.c_str());
}
BENCHMARK(BM_LoadProfile)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
