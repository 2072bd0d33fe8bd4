// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/local_names.h"
#include "tests/support/hosts_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Sets KIVRO_NET_TIMEOUT for one test and restores the default after it.
class ScopedTimeout {
 public:
  explicit ScopedTimeout(const char *value) { setenv("KIVRO_NET_TIMEOUT", value, 1); }
  ~ScopedTimeout() { unsetenv("KIVRO_NET_TIMEOUT"); }
};

std::string AddressText(const char *raw) {
  in_addr a;
  std::memcpy(&a, raw, 4);
  return net::inet_ntoa(a);
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = net::bswap(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int Listen(int backlog, int *port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  ::listen(fd, backlog);
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
  *port = ntohs(a.sin_port);
  return fd;
}

TEST(NetTimeout, setting_is_read_from_the_environment) {
  struct Case {
    const char *value;  // nullptr: unset
    long expected_ms;
  };
  // A fraction of a millisecond counts as a whole one ("0.0001", "1.0005").
  const Case cases[] = {
      {nullptr, 30000}, {"0.5", 500},  {"2", 2000},   {"1e1", 10000},   {"", 30000},
      {"abc", 30000},   {"-1", 30000}, {"0", 30000},  {"5s", 30000},    {"inf", 30000},
      {"nan", 30000},   {"0.25", 250}, {"0.0001", 1}, {"1.0005", 1001}, {"3600", 3600000},
  };
  for (const Case &c : cases) {
    if (c.value != nullptr)
      setenv("KIVRO_NET_TIMEOUT", c.value, 1);
    else
      unsetenv("KIVRO_NET_TIMEOUT");
    EXPECT_EQ(net::TransactionTimeoutMs(), c.expected_ms) << (c.value ? c.value : "(unset)");
  }
  unsetenv("KIVRO_NET_TIMEOUT");
}

// A name server on the namespace's 127.0.0.1:53 that answers every A query
// with one address and counts the queries; silent, it never answers; with
// no_such_name, it answers that the name does not exist.
class NameServerStub {
 public:
  explicit NameServerStub(const char *address, bool silent = false, bool no_such_name = false)
      : silent_(silent), no_such_name_(no_such_name) {
    ::inet_pton(AF_INET, address, &answer_);
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(53);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    if (bound_) thread_ = std::thread([this] { Serve(); });
  }
  ~NameServerStub() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  bool bound() const { return bound_; }
  int queries() const { return queries_.load(); }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      unsigned char query[512];
      sockaddr_in peer{};
      socklen_t peer_length = sizeof peer;
      const ssize_t n = ::recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&peer), &peer_length);
      if (n < 17) continue;
      ++queries_;
      if (silent_) continue;
      // The header with the query's id, "a response, recursion available",
      // one question (copied) and one answer: a pointer to the question's
      // name, type A, class IN, TTL 60, four bytes of address.
      std::vector<unsigned char> answer(query, query + n);
      answer[2] = 0x81;
      answer[3] = 0x80;
      if (no_such_name_) {
        answer[3] = 0x83;  // NXDOMAIN, no answer
        ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr *>(&peer), peer_length);
        continue;
      }
      answer[6] = 0;
      answer[7] = 1;
      answer[8] = answer[9] = answer[10] = answer[11] = 0;
      const unsigned char record[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
      answer.insert(answer.end(), record, record + sizeof record);
      const auto *bytes = reinterpret_cast<const unsigned char *>(&answer_);
      answer.insert(answer.end(), bytes, bytes + 4);
      ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr *>(&peer), peer_length);
    }
  }

  bool silent_;
  bool no_such_name_;
  in_addr answer_{};
  int fd_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0};
  std::thread thread_;
};

// Every resolution test starts with nothing kept.
class NetResolve : public ::testing::Test {
 protected:
  void SetUp() override { net::ForgetResolutions(); }
  void TearDown() override { net::ForgetResolutions(); }
};

std::string FirstAddress(const char *name) {
  hostent *entry = net::gethostbyname(name);
  return entry != nullptr ? AddressText(entry->h_addr_list[0]) : "none";
}

TEST_F(NetResolve, hosts_give_their_ipv4_addresses_in_order) {
  hostent *entry = net::gethostbyname("localhost");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->h_length, 4);
  EXPECT_EQ(entry->h_addrtype, AF_INET);
  EXPECT_EQ(AddressText(entry->h_addr_list[0]), "127.0.0.1");

  entry = net::gethostbyname("multi.kivro.test");
  ASSERT_NE(entry, nullptr);
  std::vector<std::string> addresses;
  for (char **a = entry->h_addr_list; *a != nullptr; ++a) addresses.push_back(AddressText(*a));
  EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.3", "127.0.0.1"}));

  entry = net::gethostbyname("10.1.2.3");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(AddressText(entry->h_addr_list[0]), "10.1.2.3");
}

TEST_F(NetResolve, unknown_name_gives_no_entry) {
  EXPECT_EQ(net::gethostbyname("nothing.invalid"), nullptr);
  EXPECT_EQ(net::gethostbyname("bad name with spaces"), nullptr);
}

TEST_F(NetResolve, resolution_past_the_deadline_finds_no_entry) {
  NameServerStub dns("127.0.0.9", /*silent=*/true);
  ASSERT_TRUE(dns.bound()) << std::strerror(errno);
  ScopedTimeout timeout("0.5");
  const long hand_offs = net::ResolverHandOffs();
  const auto start = Clock::now();
  EXPECT_EQ(net::gethostbyname("slow.kivro.test"), nullptr);
  const double elapsed = SecondsSince(start);
  EXPECT_GE(elapsed, 0.4);
  EXPECT_LT(elapsed, 5.0);
  EXPECT_EQ(net::ResolverHandOffs(), hand_offs + 1) << "a DNS name is looked up on the resolver thread";
}

TEST_F(NetResolve, numeric_and_hosts_file_names_need_no_resolver_thread) {
  const long hand_offs = net::ResolverHandOffs();
  for (const char *name : {"10.1.2.3", "127.1", "localhost", "LOCALHOST", "multi.kivro.test"}) {
    net::ForgetResolutions();
    EXPECT_NE(net::gethostbyname(name), nullptr) << name;
  }
  EXPECT_EQ(net::ResolverHandOffs(), hand_offs);
  EXPECT_EQ(AddressText(net::gethostbyname("127.1")->h_addr_list[0]), "127.0.0.1");
}

TEST_F(NetResolve, a_dns_name_is_asked_once_within_a_check_and_anew_in_the_next) {
  NameServerStub dns("127.0.0.9");
  ASSERT_TRUE(dns.bound()) << std::strerror(errno);
  int asked = 0;
  {
    net::ResolutionScope check;
    EXPECT_EQ(FirstAddress("slow.kivro.test"), "127.0.0.9");
    asked = dns.queries();
    EXPECT_GE(asked, 1);
    // The rest of the check (the other query, the update): no new question.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(FirstAddress("slow.kivro.test"), "127.0.0.9");
    {
      net::ResolutionScope nested;
      EXPECT_EQ(FirstAddress("slow.kivro.test"), "127.0.0.9");
    }
    EXPECT_EQ(FirstAddress("slow.kivro.test"), "127.0.0.9");
    EXPECT_EQ(dns.queries(), asked);
  }
  // The next check asks again, at once.
  {
    net::ResolutionScope check;
    EXPECT_EQ(FirstAddress("slow.kivro.test"), "127.0.0.9");
    EXPECT_GT(dns.queries(), asked);
    asked = dns.queries();
  }
  // Outside a check (a manual update) every resolution asks.
  EXPECT_EQ(FirstAddress("slow.kivro.test"), "127.0.0.9");
  EXPECT_GT(dns.queries(), asked);
  asked = dns.queries();
  EXPECT_EQ(FirstAddress("slow.kivro.test"), "127.0.0.9");
  EXPECT_GT(dns.queries(), asked);
}

// A check keeps its own resolution: the hosts file changed in the middle of
// it does not split its queries and its update, and the next check, or an
// update outside one, goes to the new address at once.
TEST_F(NetResolve, a_hosts_change_reaches_the_next_check_and_every_manual_update) {
  if (!TestHostsFile::Available()) GTEST_SKIP() << "the hosts file is the test's own only in its namespace";
  TestHostsFile hosts;
  hosts.Set("127.0.0.5 svc.kivro.test\n");
  {
    net::ResolutionScope check;
    EXPECT_EQ(FirstAddress("svc.kivro.test"), "127.0.0.5");
    hosts.Set("127.0.0.6 svc.kivro.test\n");
    EXPECT_EQ(FirstAddress("svc.kivro.test"), "127.0.0.5") << "one check resolves once";
    // Another thread's check is its own (the Status page's update while the
    // worker checks).
    std::string other;
    std::thread([&other] { other = FirstAddress("svc.kivro.test"); }).join();
    EXPECT_EQ(other, "127.0.0.6");
  }
  EXPECT_EQ(FirstAddress("svc.kivro.test"), "127.0.0.6") << "a manual update after the check";
  {
    net::ResolutionScope check;
    EXPECT_EQ(FirstAddress("svc.kivro.test"), "127.0.0.6");
    hosts.Set("127.0.0.7 svc.kivro.test\n");
  }
  net::ResolutionScope next;
  EXPECT_EQ(FirstAddress("svc.kivro.test"), "127.0.0.7") << "the next check";
}

TEST_F(NetResolve, a_kept_resolution_serves_only_its_own_name_and_failures_are_not_kept) {
  net::ResolutionScope check;
  ASSERT_NE(net::gethostbyname("localhost"), nullptr);
  EXPECT_EQ(net::gethostbyname("nothing.invalid"), nullptr);
  EXPECT_EQ(net::gethostbyname("nothing.invalid"), nullptr);
  hostent *entry = net::gethostbyname("multi.kivro.test");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(AddressText(entry->h_addr_list[0]), "127.0.0.3");

  // A name that failed is resolved anew next time: once a name server knows it, it is found.
  {
    NameServerStub unknown("127.0.0.9", /*silent=*/false, /*no_such_name=*/true);
    ASSERT_TRUE(unknown.bound());
    EXPECT_EQ(net::gethostbyname("slow.kivro.test"), nullptr);
    EXPECT_GE(unknown.queries(), 1);
  }
  NameServerStub dns("127.0.0.9");
  ASSERT_TRUE(dns.bound());
  entry = net::gethostbyname("slow.kivro.test");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(AddressText(entry->h_addr_list[0]), "127.0.0.9");
}

// The hosts file as the resolution on the calling thread reads it.
class NetLocalNames : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("kivro-local-names-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    hosts_ = (dir_ / "hosts").string();
    switch_ = (dir_ / "nsswitch.conf").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
  std::vector<std::string> Resolve(const char *name) {
    in_addr addresses[4];
    const int count = net::internal::ResolveLocallyWith(name, hosts_.c_str(), switch_.c_str(), addresses, 4);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(net::inet_ntoa(addresses[i]));
    return texts;
  }

  std::filesystem::path dir_;
  std::string hosts_;
  std::string switch_;
};

TEST_F(NetLocalNames, the_hosts_file_answers_when_the_switch_asks_it_first) {
  Write(hosts_,
        "# comment 10.0.0.1 commented\n"
        "127.0.0.1\tlocalhost\n"
        "::1 localhost ip6-localhost\n"
        "10.0.0.2  Service.Example.NET service  # the update service\n"
        "not-an-address service\n"
        "10.0.0.3 other service\n");
  struct Case {
    const char *name;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"localhost", {"127.0.0.1"}},
      {"service.example.net", {"10.0.0.2"}},  // without regard to case
      {"service", {"10.0.0.2", "10.0.0.3"}},  // aliases, every line, in order
      {"ip6-localhost", {}},                  // IPv6 lines are not ours
      {"commented", {}},
      {"absent.example.net", {}},    // for the resolver thread
      {"192.0.2.7", {"192.0.2.7"}},  // numeric needs no file
  };
  for (const char *line :
       {"hosts: files dns\n", "passwd: files\n  hosts:\tfiles mdns4_minimal [NOTFOUND=return] dns\n"}) {
    Write(switch_, line);
    for (const Case &c : cases) EXPECT_EQ(Resolve(c.name), c.expected) << c.name << " with " << line;
  }
}

TEST_F(NetLocalNames, a_switch_that_asks_dns_first_leaves_names_to_the_resolver) {
  Write(hosts_, "10.0.0.2 service\n");
  for (const char *line : {"hosts: dns files\n", "hosts: filesystem\n", "# hosts: files\n", ""}) {
    Write(switch_, line);
    EXPECT_EQ(Resolve("service"), std::vector<std::string>{}) << line;
    EXPECT_EQ(Resolve("10.9.8.7"), std::vector<std::string>{"10.9.8.7"}) << line;
  }
  std::filesystem::remove(switch_);
  EXPECT_EQ(Resolve("service"), std::vector<std::string>{}) << "without a switch file DNS comes first";
}

TEST_F(NetLocalNames, a_line_longer_than_the_buffer_is_skipped_whole) {
  Write(switch_, "hosts: files\n");
  // Its tail would read as a line naming "service" at 10.0.0.9.
  // The first 1023 characters fill the buffer and end right before it.
  Write(hosts_, "10.0.0.1 first " + std::string(1023 - 15, 'a') + " 10.0.0.9 service\n10.0.0.2 service\n");
  EXPECT_EQ(Resolve("service"), std::vector<std::string>{"10.0.0.2"});
}

/// The threads of this process, from /proc.
int ThreadCount() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

// Stuck lookups stay stuck in their threads long after their waiters left
// (the namespace's resolver gives a name server 30 seconds): they run in a
// process of their own, where nothing else needs the resolver.
TEST(NetResolverThreads, lookups_that_never_answer_hold_two_threads_at_most) {
  const int dns = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = Loopback(53);
  ASSERT_EQ(::bind(dns, reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << std::strerror(errno);
  ScopedTimeout timeout("0.1");
  // The first lookup of a DNS name starts the resolver's first thread (and
  // whatever threads a sanitizer starts with the process's first new thread).
  EXPECT_EQ(net::gethostbyname("slow.kivro.test"), nullptr);
  const int before = ThreadCount();
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(net::gethostbyname("slow.kivro.test"), nullptr);
    EXPECT_EQ(net::sock_errno(), net::SOCETIMEDOUT);
  }
  EXPECT_LE(ThreadCount(), before + 1);
  // With both held, another DNS name waits in line until its own deadline ...
  EXPECT_EQ(net::gethostbyname("other.kivro.test"), nullptr);
  EXPECT_EQ(net::sock_errno(), net::SOCETIMEDOUT);
  EXPECT_LE(ThreadCount(), before + 1);
  // ... while a name of the hosts file needs no thread and is found at once.
  const auto start = Clock::now();
  EXPECT_NE(net::gethostbyname("localhost"), nullptr);
  EXPECT_LT(SecondsSince(start), 0.1);
  EXPECT_LE(ThreadCount(), before + 1);
  ::close(dns);
}

TEST(NetConnect, refused_and_timed_out_connects_report_their_errors) {
  int port = 0;
  const int listener = Listen(0, &port);
  ::close(listener);  // nothing listens there now
  const sockaddr_in refused = Loopback(port);
  int s = net::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  EXPECT_EQ(net::connect(s, reinterpret_cast<const sockaddr *>(&refused), 16), -1);
  EXPECT_EQ(net::sock_errno(), net::SOCECONNREFUSED);
  net::soclose(s);

  // A listener whose accept queue is full drops further connection requests.
  const int full = Listen(0, &port);
  const sockaddr_in target = Loopback(port);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<const sockaddr *>(&target), sizeof target);
    fillers.push_back(f);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ScopedTimeout timeout("0.5");
  s = net::socket(AF_INET, SOCK_STREAM, 0);
  const auto start = Clock::now();
  EXPECT_EQ(net::connect(s, reinterpret_cast<const sockaddr *>(&target), 16), -1);
  EXPECT_EQ(net::sock_errno(), net::SOCETIMEDOUT);
  EXPECT_LT(SecondsSince(start), 5.0);
  net::soclose(s);
  for (int f : fillers) ::close(f);
  ::close(full);
}

TEST(NetTransfer, send_and_recv_wait_at_most_until_the_deadline) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int small = 4096;
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ScopedTimeout timeout("0.3");

  // The peer never reads: sends fill the buffer, then time out.
  std::vector<char> data(1 << 20, 'x');
  auto start = Clock::now();
  int result = 0;
  while ((result = net::send(pair[0], data.data(), static_cast<int>(data.size()), 0)) > 0) {
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(net::sock_errno(), net::SOCEWOULDBLOCK);
  EXPECT_LT(SecondsSince(start), 3.0);

  // The peer never writes.
  char byte;
  start = Clock::now();
  EXPECT_EQ(net::recv(pair[0], &byte, 1, 0), -1);
  EXPECT_EQ(net::sock_errno(), net::SOCEWOULDBLOCK);
  EXPECT_GE(SecondsSince(start), 0.25);

  // An orderly close reads as 0; a send to a closed peer fails without SIGPIPE.
  ::close(pair[0]);
  ::close(pair[1]);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::close(pair[1]);
  EXPECT_EQ(net::recv(pair[0], &byte, 1, 0), 0);
  EXPECT_EQ(net::send(pair[0], "x", 1, 0), -1);
  EXPECT_EQ(net::sock_errno(), net::SOCEPIPE);
  ::close(pair[0]);
}

TEST(NetTransfer, one_deadline_runs_from_the_resolution_until_soclose) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ScopedTimeout timeout("0.4");
  ASSERT_NE(net::gethostbyname("localhost"), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  // The transaction's deadline has passed: a recv fails at once.
  char byte;
  auto start = Clock::now();
  EXPECT_EQ(net::recv(pair[1], &byte, 1, 0), -1);
  EXPECT_EQ(net::sock_errno(), net::SOCEWOULDBLOCK);
  EXPECT_LT(SecondsSince(start), 0.2);
  // Once the transaction's socket is closed, a new call gets a deadline of its own.
  net::soclose(pair[0]);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair + 0), 0);
  std::thread writer([fd = pair[0]] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::send(fd, "y", 1, 0);
  });
  EXPECT_EQ(net::recv(pair[1], &byte, 1, 0), 1);
  writer.join();
  ::close(pair[0]);
  ::close(pair[1]);
}

// A hook that records what it was asked to wait for, then polls.
struct HookRecord {
  std::vector<short> events;
  std::vector<int> timeouts;
};
thread_local HookRecord hook_record;

int RecordingHook(pollfd *fds, nfds_t count, int timeout_ms) {
  hook_record.events.push_back(fds[0].events);
  hook_record.timeouts.push_back(timeout_ms);
  return ::poll(fds, count, timeout_ms);
}

TEST(NetWaitHook, every_wait_of_the_calling_thread_goes_through_it) {
  ScopedTimeout timeout("2");
  net::SetThreadWaitHook(RecordingHook);
  hook_record = {};
  // The resolution, a connect, a send and a recv that has to wait for its byte.
  ASSERT_NE(net::gethostbyname("localhost"), nullptr);
  int port = 0;
  const int listener = Listen(1, &port);
  const int s = net::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(port);
  ASSERT_EQ(net::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ASSERT_EQ(net::send(s, "ping", 4, 0), 4);
  std::thread answer([peer] {
    char buffer[4];
    if (::recv(peer, buffer, sizeof buffer, MSG_WAITALL) == 4) ::send(peer, "p", 1, 0);
  });
  char byte = 0;
  EXPECT_EQ(net::recv(s, &byte, 1, 0), 1);
  answer.join();
  EXPECT_EQ(byte, 'p');
  // Each wait was bounded by the one deadline, and a recv waited for input.
  ASSERT_FALSE(hook_record.events.empty());
  for (int t : hook_record.timeouts) {
    EXPECT_GT(t, 0);
    EXPECT_LE(t, 2000);
  }
  EXPECT_EQ(hook_record.events.back(), POLLIN);
  EXPECT_NE(std::find(hook_record.events.begin(), hook_record.events.end(), POLLOUT), hook_record.events.end())
      << "the send waited through the hook";

  // Another thread's waits do not use it.
  std::thread other([] {
    hook_record = {};
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::send(pair[0], "z", 1, 0);
    char b;
    EXPECT_EQ(net::recv(pair[1], &b, 1, 0), 1);
    EXPECT_TRUE(hook_record.events.empty());
    ::close(pair[0]);
    ::close(pair[1]);
  });
  other.join();

  net::SetThreadWaitHook(nullptr);
  hook_record = {};
  ASSERT_EQ(net::send(s, "x", 1, 0), 1);
  EXPECT_TRUE(hook_record.events.empty()) << "unset, the thread polls itself";
  net::soclose(s);
  ::close(peer);
  ::close(listener);
}

// A hook that answers "not yet" at once, as a display's loop may: the wait
// goes on until the deadline, not past it.
int ImpatientHook(pollfd *, nfds_t, int timeout_ms) {
  hook_record.timeouts.push_back(timeout_ms);
  ::poll(nullptr, 0, std::min(timeout_ms, 10));
  return 0;
}

TEST(NetWaitHook, early_returns_still_wait_until_the_deadline) {
  ScopedTimeout timeout("0.3");
  net::SetThreadWaitHook(ImpatientHook);
  hook_record = {};
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const auto start = Clock::now();
  char byte;
  EXPECT_EQ(net::recv(pair[0], &byte, 1, 0), -1);
  EXPECT_EQ(net::sock_errno(), net::SOCEWOULDBLOCK);
  EXPECT_GE(SecondsSince(start), 0.25);
  EXPECT_GT(hook_record.timeouts.size(), 1u);
  net::SetThreadWaitHook(nullptr);
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(NetErrors, sock_errno_is_per_thread) {
  EXPECT_EQ(net::soclose(-5), -1);
  EXPECT_EQ(net::sock_errno(), net::SOCEBADF);
  int other = -1;
  std::thread([&] {
    net::SetSockErrno(net::SOCECONNRESET);
    other = net::sock_errno();
  }).join();
  EXPECT_EQ(other, net::SOCECONNRESET);
  EXPECT_EQ(net::sock_errno(), net::SOCEBADF);
}

TEST(NetIoctl, bad_requests_fail_with_einval_and_lo_is_up) {
  const int s = net::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(s, 0);
  net::ifreq record{};
  std::strcpy(record.name, "lo");
  EXPECT_EQ(net::os2_ioctl(s, net::SIOCGIFFLAGS, reinterpret_cast<char *>(&record), 31), -1);
  EXPECT_EQ(net::sock_errno(), net::SOCEINVAL);
  EXPECT_EQ(net::os2_ioctl(s, 0x1234, reinterpret_cast<char *>(&record), 32), -1);
  EXPECT_EQ(net::sock_errno(), net::SOCEINVAL);
  net::ifreq unterminated{};
  std::memset(unterminated.name, 'l', sizeof unterminated.name);
  EXPECT_EQ(net::os2_ioctl(s, net::SIOCGIFFLAGS, reinterpret_cast<char *>(&unterminated), 32), -1);
  EXPECT_EQ(net::sock_errno(), net::SOCEINVAL);

  ASSERT_EQ(net::os2_ioctl(s, net::SIOCGIFFLAGS, reinterpret_cast<char *>(&record), 32), 0);
  EXPECT_NE(record.flags & net::IFF_UP, 0);
  ASSERT_EQ(net::os2_ioctl(s, net::SIOCGIFADDR, reinterpret_cast<char *>(&record), 32), 0);
  EXPECT_EQ(record.addr.sin_family, AF_INET);
  EXPECT_STREQ(net::inet_ntoa(record.addr.sin_addr), "127.0.0.1");
  std::strcpy(record.name, "nosuch0");
  EXPECT_EQ(net::os2_ioctl(s, net::SIOCGIFFLAGS, reinterpret_cast<char *>(&record), 32), -1);
  net::soclose(s);
}

TEST(NetText, bswap_and_address_text) {
  const std::uint16_t n = net::bswap(0x1F6D);  // 8045
  const auto *bytes = reinterpret_cast<const unsigned char *>(&n);
  EXPECT_EQ(bytes[0], 0x1F);
  EXPECT_EQ(bytes[1], 0x6D);
  in_addr a;
  a.s_addr = htonl(0xC0A80A01);
  EXPECT_STREQ(net::inet_ntoa(a), "192.168.10.1");
  // Each thread converts into a buffer of its own.
  std::string other;
  const char *mine = net::inet_ntoa(a);
  std::thread([&] {
    in_addr b;
    b.s_addr = htonl(0x0A000001);
    other = net::inet_ntoa(b);
  }).join();
  EXPECT_STREQ(mine, "192.168.10.1");
  EXPECT_EQ(other, "10.0.0.1");
}

bool AlwaysHeld() { return true; }

TEST(NetBlockingCheckDeathTest, a_blocking_call_under_a_lock_aborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        net::SetBlockingCheck(AlwaysHeld);
        net::gethostbyname("localhost");
      },
      "gethostbyname called while a lock is held");
  EXPECT_DEATH(
      {
        net::SetBlockingCheck(AlwaysHeld);
        char byte;
        net::recv(0, &byte, 1, 0);
      },
      "recv called while a lock is held");
  // Without a check nothing happens.
  net::SetBlockingCheck(nullptr);
  EXPECT_NE(net::gethostbyname("localhost"), nullptr);
}

}  // namespace
