// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/service_connection.h"

#include <dirent.h>
#include <sys/socket.h>

#include <cstring>
#include <thread>
#include <vector>

#include "protocol/transaction_lock.h"
#include "tests/protocol/protocol_fixture.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr char kRequest[] = "GET http://localhost/ip.php HTTP/1.0\nUser-Agent: OS/2 QEV 1.0.0\n\n";

// The count includes ".", ".." and the descriptor opendir itself uses, so only the difference
// between two calls means anything.
int OpenDescriptors() {
  int count = 0;
  DIR *d = ::opendir("/proc/self/fd");
  while (::readdir(d) != nullptr) ++count;
  ::closedir(d);
  return count;
}

class ServiceConnection : public ProtocolTest {
 protected:
  // One transaction as the protocol runs it: connect, request, transact, close.
  UpdateResult Transact(int port, const char *request = kRequest) {
    TransactionLockGuard lock;
    const UpdateResult connected = ServiceConnect(port);
    // Nothing to close here: a failed connect leaves no socket open, which
    // connect_failures_leave_no_socket_open checks.
    if (connected != ResultConnected) return connected;
    std::snprintf(ClientState.RequestBuffer, sizeof ClientState.RequestBuffer, "%s", request);
    const UpdateResult r = ServiceTransact();
    // ServiceTransact does not close the socket, whatever its result, so the caller does it before
    // the lock is released.
    net::soclose(ClientState.ServiceSocket);
    return r;
  }
};

TEST_F(ServiceConnection, connect_gives_a_socket_on_the_chosen_port) {
  for (int port : {80, 8245}) {
    TransactionLockGuard lock;
    ASSERT_EQ(ServiceConnect(port), ResultConnected) << port;
    EXPECT_GE(ClientState.ServiceSocket, 0);
    net::soclose(ClientState.ServiceSocket);
  }
  EXPECT_TRUE(service_.WaitForFinished(80, 1, milliseconds(5000)));
  EXPECT_TRUE(service_.WaitForFinished(8245, 1, milliseconds(5000)));
  // Only the low 16 bits of the port count.
  TransactionLockGuard lock;
  ASSERT_EQ(ServiceConnect(65536 + 80), ResultConnected);
  net::soclose(ClientState.ServiceSocket);
  // 65536 + 80 has 80 in its low 16 bits, so this is the second connection on port 80 after the
  // one made in the loop.
  EXPECT_TRUE(service_.WaitForFinished(80, 2, milliseconds(5000)));
}

TEST_F(ServiceConnection, connect_failures_leave_no_socket_open) {
  struct Case {
    const char *host;
    int port;
    UpdateResult expected;
  };
  const Case cases[] = {
      {"nothing.invalid", 80, ResultResolveFailed},
      // The first address refuses; the second, where the service listens, is never tried.
      {"multi.kivro.test", 80, ResultConnectFailed},
      {"localhost", 81, ResultConnectFailed},
  };
  for (const Case &c : cases) {
    std::snprintf(ServiceHost, sizeof ServiceHost, "%s", c.host);
    const int before = OpenDescriptors();
    TransactionLockGuard lock;
    EXPECT_EQ(ServiceConnect(c.port), c.expected) << c.host;
    EXPECT_EQ(OpenDescriptors(), before) << c.host;
  }
  // Zero connections also proves that the second address of multi.kivro.test was not tried after
  // the first refused.
  EXPECT_EQ(service_.Connections(80), 0);
}

TEST_F(ServiceConnection, connect_past_the_deadline_gives_connect_timed_out) {
  // A listener whose accept queue is full drops further connection requests.
  const int full = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(8888);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ::listen(full, 0);
  // Non-blocking, so that a filler whose request is dropped does not hold up the test itself.
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<sockaddr *>(&a), sizeof a);
    fillers.push_back(f);
  }
  // Gives the fillers time to take the places in the queue before the connect under test starts.
  std::this_thread::sleep_for(milliseconds(50));
  setenv("KIVRO_NET_TIMEOUT", "0.5", 1);
  // Counted after the listener and the fillers are open, so a difference can only come from
  // ServiceConnect.
  const int before = OpenDescriptors();
  const auto start = Clock::now();
  TransactionLockGuard lock;
  EXPECT_EQ(ServiceConnect(8888), ResultConnectTimedOut);
  // Far above the half second set, yet far below the time the system itself would go on retrying a
  // connect.
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(OpenDescriptors(), before);
  for (int f : fillers) ::close(f);
  ::close(full);
}

TEST_F(ServiceConnection, answers_are_collected_whole_up_to_8190_bytes) {
  struct Case {
    const char *what;
    FakeAction action;
    UpdateResult expected;
  };
  const std::string exact(8190, 'a');
  // The result is the number of bytes received plus one: 15 + 4 + 7 = 26 bytes give 27, and an
  // empty answer gives 1. It stops at 8191, because no more than 8190 bytes are taken.
  const Case cases[] = {
      {"one piece", FakeAction::Answer("HTTP/1.0 200 OK\r\n\r\n1.2.3.4"), 27},
      {"many pieces", FakeAction::Pieces({"HT", "TP/1.0 2", "00 OK\r\n\r\n", "1.2.", "3.4"}, milliseconds(20)), 27},
      {"nothing", FakeAction::CloseWithoutAnswer(), 1},
      {"8189 bytes", FakeAction::Answer(std::string(8189, 'b')), 8190},
      {"8190 bytes", FakeAction::Answer(exact), 8191},
      {"8191 bytes", FakeAction::Answer(exact + "c"), 8191},
      {"1 MiB", FakeAction::Large(1 << 20, "tail"), 8191},
  };
  for (const Case &c : cases) {
    service_.Enqueue(80, c.action);
    // The marker shows which bytes get written. Transact prints the request over the front only,
    // so the last byte still holds '#' unless the receive reaches it.
    std::memset(ClientState.RequestBuffer, '#', sizeof ClientState.RequestBuffer);
    const UpdateResult r = Transact(80);
    // Has to stop the test on a mismatch, since r serves as an index and a length below.
    ASSERT_EQ(r, c.expected) << c.what;
    EXPECT_EQ(ClientState.RequestBuffer[r - 1], '\0') << c.what;
    EXPECT_EQ(ClientState.RequestBuffer[8191], '#') << c.what << ": the last byte is never written";
    // The pieces joined and cut at 8190 bytes, which is what must stand in the buffer however the
    // answer was split on the way.
    const std::string expected = c.action.pieces.empty() ? "" : [&] {
      std::string all;
      for (const std::string &p : c.action.pieces) all += p;
      return all.substr(0, 8190);
    }();
    EXPECT_EQ(std::string(ClientState.RequestBuffer, static_cast<std::size_t>(r - 1)), expected) << c.what;
  }
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  // The buffer behind the request's closing zero was full of '#', so equality shows that just the
  // text is sent, without the zero or anything after it.
  for (const FakeRequest &request : requests) EXPECT_EQ(request.bytes, kRequest);
}

TEST_F(ServiceConnection, transfer_failures_give_their_codes) {
  setenv("KIVRO_NET_TIMEOUT", "0.6", 1);
  struct Case {
    const char *what;
    FakeAction action;
    UpdateResult expected;
  };
  // With the deadline at 0.6 s, the four pieces need three gaps of 250 ms, 750 ms in all, and the
  // trickle of 200 bytes at 50 ms would take about 10 s.
  const Case cases[] = {
      {"reset before the answer", FakeAction::Reset(), ResultReadFailed},
      {"reset after part of the answer", FakeAction::Reset("HTTP/1.0 200 OK\r\n"), ResultReadFailed},
      {"silence", FakeAction::Silence(), ResultReadTimedOut},
      {"one byte every 50 ms", FakeAction::Trickle(std::string(200, 't'), milliseconds(50)), ResultReadTimedOut},
      // Each piece comes well within the deadline, the whole answer does not:
      // the deadline is the transaction's, not the call's.
      {"pieces 250 ms apart", FakeAction::Pieces({"a", "b", "c", "d"}, milliseconds(250)), ResultReadTimedOut},
  };
  for (const Case &c : cases) {
    service_.Enqueue(80, c.action);
    const auto start = Clock::now();
    EXPECT_EQ(Transact(80), c.expected) << c.what;
    // Well under the 10 s of the trickle, so a deadline that started afresh with each byte would
    // fail here.
    EXPECT_LT(SecondsSince(start), 3.0) << c.what;
  }
}

// Passes at most a few bytes to each real send, or fails sends as told.
class ScriptedSends : public net::SocketEnv {
 public:
  int Send(int s, const char *data, int length, int flags) override {
    ++calls;
    if (fail_with >= 0) {
      // Set before returning, because the caller looks up the error only after it has seen the
      // failed result.
      net::SetSockErrno(fail_with);
      return fail_result;
    }
    // The default limit of 1 MiB lets a request through whole; a smaller one forces the caller to
    // loop.
    return net::DefaultSocketEnv().Send(s, data, length < max_bytes ? length : max_bytes, flags);
  }
  int calls = 0;
  int max_bytes = 1 << 20;
  int fail_with = -1;  // >= 0: every send fails with this error
  // Either 0 or -1 in the tests below: both must count as a failed send.
  int fail_result = 0;
};

TEST_F(ServiceConnection, partial_sends_continue_behind_the_part_taken) {
  ScriptedSends sends;
  sends.max_bytes = 7;
  // Installed by pointer, so the object must outlive the transactions, and changes to its fields
  // take effect at once.
  net::SetSocketEnv(&sends);
  service_.Enqueue(80, FakeAction::Answer("ok"));
  EXPECT_EQ(Transact(80), 3);
  const int length = static_cast<int>(std::strlen(kRequest));
  // Division rounded up: the request has 65 bytes, so nine sends of 7 and one of 2 make (65 + 6) /
  // 7 = 10 calls.
  EXPECT_EQ(sends.calls, (length + 6) / 7);
  ASSERT_TRUE(service_.WaitForRequests(1, milliseconds(5000)));
  // Equal bytes mean that no part was skipped or sent twice between the calls.
  EXPECT_EQ(service_.Requests()[0].bytes, kRequest);
}

TEST_F(ServiceConnection, failed_sends_give_write_codes_by_the_error) {
  struct Case {
    int result;
    int error;
    UpdateResult expected;
  };
  // The error decides the code, not the result: SOCEWOULDBLOCK means the deadline passed, and
  // anything else, even no error at all, is a plain write failure.
  const Case cases[] = {
      {0, net::SOCEWOULDBLOCK, ResultWriteTimedOut},
      {0, net::SOCECONNRESET, ResultWriteFailed},
      {0, 0, ResultWriteFailed},
      {-1, net::SOCEWOULDBLOCK, ResultWriteTimedOut},
      {-1, net::SOCEPIPE, ResultWriteFailed},
  };
  ScriptedSends sends;
  net::SetSocketEnv(&sends);
  for (const Case &c : cases) {
    sends.fail_with = c.error;
    sends.fail_result = c.result;
    sends.calls = 0;
    EXPECT_EQ(Transact(80), c.expected) << c.result << " " << c.error;
    EXPECT_EQ(sends.calls, 1) << "a failed send is not repeated";
  }
}

TEST_F(ServiceConnection, send_all_and_receive_all_on_a_stream_pair) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(SendAll(pair[0], "hello", 5), 5);
  EXPECT_EQ(SendAll(pair[0], "", 0), 0);
  char buffer[8] = {};
  ::shutdown(pair[0], SHUT_WR);
  EXPECT_EQ(ReceiveAll(pair[1], buffer, 3), 3);  // the room is full: the rest is not read
  EXPECT_EQ(std::string(buffer, 3), "hel");
  // Asks for 8 but only "lo" is left; the shutdown above ends the stream, so the short count comes
  // back instead of a wait for more.
  EXPECT_EQ(ReceiveAll(pair[1], buffer, 8), 2);
  EXPECT_EQ(std::string(buffer, 2), "lo");
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST_F(ServiceConnection, transactions_from_two_threads_take_turns) {
  // Slow answers: if two transactions overlapped, they would share
  // RequestBuffer and ServiceSocket and one would read the other's answer.
  service_.SetDefault(80, FakeAction::Pieces({"HTTP/1.0 200 OK\r\n\r\n", "same"}, milliseconds(30)));
  UpdateResult results[2] = {};
  std::string answers[2];
  auto run = [&](int i) {
    for (int round = 0; round < 5; ++round) {
      // Taken anew in each round, so the two threads can alternate instead of one running all its
      // rounds first.
      TransactionLockGuard lock;
      ASSERT_EQ(ServiceConnect(80), ResultConnected);
      std::snprintf(ClientState.RequestBuffer, sizeof ClientState.RequestBuffer, "GET /%d\n\n", i);
      results[i] = ServiceTransact();
      net::soclose(ClientState.ServiceSocket);
      // Copied while the lock is still held, as the next transaction overwrites RequestBuffer.
      answers[i] = ClientState.RequestBuffer;
      ASSERT_EQ(answers[i], "HTTP/1.0 200 OK\r\n\r\nsame");
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  // 19 bytes of header and 4 of body are 23, plus one. The joins above make the slots written by
  // the threads readable here.
  EXPECT_EQ(results[0], 24);
  EXPECT_EQ(results[1], 24);
  // Two threads with five rounds each; fewer would mean that a round stopped early.
  EXPECT_EQ(service_.Connections(80), 10);
}

TEST(TransactionLockDeathTest, taking_it_under_state_lock_aborts) {
  // This style runs the test program anew for the child instead of only forking, so threads left
  // from other tests cannot disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child process, so neither lock is left held in this one.
  EXPECT_DEATH(
      {
        StateLockGuard state;
        TransactionLockGuard transaction;
      },
      "TransactionLock taken while StateLock is held");
  // The right order works.
  TransactionLockGuard transaction;
  EXPECT_TRUE(TransactionLockHeld());
  StateLockGuard state;
}

TEST(TransactionLockDeathTest, procedures_that_require_it_abort_without_it) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ServiceConnect(80), "ServiceConnect called without TransactionLock");
  EXPECT_DEATH(ServiceTransact(), "ServiceTransact called without TransactionLock");
}

}  // namespace
