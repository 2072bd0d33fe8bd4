// SPDX-License-Identifier: GPL-2.0-or-later
// One protocol transaction of ours against an answering service on the
// loopback, next to a raw-socket client that makes the same connect, sends
// the same request bytes and reads the answer until the service closes: the
// floor that no client can go below on this machine.
//
// Run it in the private namespace: tests/netns/in-netns build-bench/bench_protocol

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/loopback_server.h"
#include "protocol/update_request.h"
#include "protocol/visible_address.h"
#include "state/client_state.h"

namespace {

// The exact bytes our client sends, so the floor carries the same load.
constexpr const char kIpRequest[] = "GET http://localhost/ip.php HTTP/1.0\nUser-Agent: OS/2 QEV 1.0.0\n\n";
constexpr const char kUpdateRequest[] =
    "GET http://localhost/update.php?username=bench&pass=secret&host=home.example.org&ip=127.0.0.1 "
    "HTTP/1.0\nUser-Agent: OS/2 QEV 1.0.0\n\n";

/// How the raw client finds the service's address.
enum class Resolve { kFixedAddress, kGetaddrinfo };

/// One raw transaction: connect, send the request, read until close, close.
/// The answer's length, or -1.
long RawTransaction(int port, const char *request, Resolve resolve) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (resolve == Resolve::kGetaddrinfo) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo("localhost", nullptr, &hints, &found) != 0 || found == nullptr) return -1;
    address.sin_addr = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
  } else {
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  long total = -1;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
    const std::size_t length = std::strlen(request);
    std::size_t sent = 0;
    while (sent < length) {
      const ssize_t n = ::send(fd, request + sent, length - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (sent == length) {
      char answer[8192];
      total = 0;
      for (;;) {
        const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
        if (n < 0) {
          total = -1;
          break;
        }
        if (n == 0) break;
        total += n;
      }
    }
  }
  ::close(fd);
  return total;
}

void BM_RawIpQuery(benchmark::State &state) {
  const int port = static_cast<int>(state.range(0));
  const auto resolve = static_cast<Resolve>(state.range(1));
  for (auto _ : state) {
    const long n = RawTransaction(port, kIpRequest, resolve);
    if (n <= 0) {
      state.SkipWithError("the raw address query failed");
      break;
    }
    benchmark::DoNotOptimize(n);
  }
}

void BM_QueryVisibleAddress(benchmark::State &state) {
  const int port = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const UpdateResult r = QueryVisibleAddress(ClientState.NatAddress, port);
    if (r != ResultOk || std::strcmp(ClientState.NatAddress, "127.0.0.1") != 0) {
      state.SkipWithError(("QueryVisibleAddress gave " + std::to_string(r)).c_str());
      break;
    }
  }
}

void BM_RawUpdate(benchmark::State &state) {
  const int port = static_cast<int>(state.range(0));
  const auto resolve = static_cast<Resolve>(state.range(1));
  for (auto _ : state) {
    const long n = RawTransaction(port, kUpdateRequest, resolve);
    if (n <= 0) {
      state.SkipWithError("the raw update failed");
      break;
    }
    benchmark::DoNotOptimize(n);
  }
}

void BM_SendUpdate(benchmark::State &state) {
  const int port = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const UpdateResult r = SendUpdate("home.example.org", port);
    if (r != StatusSet) {
      state.SkipWithError(("SendUpdate gave " + std::to_string(r)).c_str());
      break;
    }
  }
}

// Arguments: port, and for the raw client how it finds the address
// (0: the fixed 127.0.0.1, 1: getaddrinfo("localhost") as ours resolves anew).
BENCHMARK(BM_RawIpQuery)->ArgNames({"port", "resolve"})->ArgsProduct({{80, 8245}, {0, 1}})->UseRealTime();
BENCHMARK(BM_QueryVisibleAddress)->ArgName("port")->Arg(80)->Arg(8245)->UseRealTime();
BENCHMARK(BM_RawUpdate)->ArgNames({"port", "resolve"})->ArgsProduct({{80, 8245}, {0, 1}})->UseRealTime();
BENCHMARK(BM_SendUpdate)->ArgName("port")->Arg(80)->Arg(8245)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  if (!InsidePrivateNamespace(argv[0])) return 2;
  LoadServiceHost();
  std::strcpy(ClientState.Login, "bench");
  std::strcpy(ClientState.Password, "secret");
  std::strcpy(ClientState.CurrentAddress, "127.0.0.1");
  ClientState.GroupMode = 0;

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
  std::fprintf(stderr, "answering service: %llu connections served\n",
               static_cast<unsigned long long>(service.served()));
  return 0;
}
