// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTP side of the service: the address query, the request forms it
// accepts, and peers that send too much, too little or too slowly.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/service_fixture.h"

namespace {

using std::chrono::milliseconds;
using namespace std::string_literals;

// What the client takes as the address: the text behind the last LF.
std::string LastLine(const std::string &raw) {
  // With no LF at all the result is a marker that cannot equal an address. A text that ends in LF
  // gives an empty string, so a stray line end behind the address also fails the comparison.
  const std::size_t lf = raw.rfind('\n');
  return lf == std::string::npos ? std::string("(no LF)") : raw.substr(lf + 1);
}

// Uses the base fixture's service as it is; tests that need a short deadline or few connections
// use UpdateServiceSlowPeerTest below.
class UpdateServiceHttpTest : public UpdateServiceTest {};

TEST_F(UpdateServiceHttpTest, address_query_answers_the_caller_on_every_port) {
  for (std::size_t index : {0u, 1u}) {
    const Reply reply = Exchange(service_.port(index), ClientRequest("/ip.php"));
    ASSERT_FALSE(reply.timed_out);
    // rfind with position 0 can only match at the very start, which makes it a test for a prefix.
    EXPECT_EQ(reply.raw.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << reply.raw;
    EXPECT_NE(reply.raw.find("\r\n\r\n"), std::string::npos);
    EXPECT_EQ(Body(reply.raw), "127.0.0.1");
    // Body and LastLine must agree: a client that ignores the headers and takes what follows the
    // last LF gets the same address.
    EXPECT_EQ(LastLine(reply.raw), "127.0.0.1");
  }
}

TEST_F(UpdateServiceHttpTest, accepts_the_client_form_and_ordinary_forms) {
  // Line ends may be LF, CR LF or a mix, and an absolute URL's scheme, host and port do not affect
  // which page is answered.
  const std::vector<std::pair<const char *, std::string>> forms = {
      {"client: absolute URL, bare LF, no Host",
       "GET http://localhost/ip.php HTTP/1.0\nUser-Agent: OS/2 QEV 1.0.0\n\n"},
      {"absolute URL with port", "GET http://127.0.0.1:8245/ip.php HTTP/1.0\n\n"},
      {"relative URL, CR LF, Host", "GET /ip.php HTTP/1.0\r\nHost: localhost\r\nUser-Agent: x\r\n\r\n"},
      {"HTTP/1.1", "GET /ip.php HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"},
      {"mixed line ends", "GET /ip.php HTTP/1.0\r\nUser-Agent: x\n\r\n"},
      {"upper-case scheme", "GET HTTP://localhost/ip.php HTTP/1.0\n\n"},
  };
  for (const auto &[label, request] : forms) {
    SCOPED_TRACE(label);
    const Reply reply = Send(request);
    EXPECT_EQ(HttpCode(reply.raw), 200) << reply.raw;
    EXPECT_EQ(Body(reply.raw), "127.0.0.1");
  }
}

TEST_F(UpdateServiceHttpTest, request_split_in_pieces_is_collected) {
  const int fd = ConnectLoopback(service_.port());
  ASSERT_GE(fd, 0);
  const std::string request = ClientRequest("/ip.php");
  for (char c : request) {
    // One byte per send with a short pause, so the service has to put the request together from
    // many reads. MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE
    // that would end the test process.
    ASSERT_EQ(send(fd, &c, 1, MSG_NOSIGNAL), 1);
    std::this_thread::sleep_for(milliseconds(1));
  }
  const Reply reply = ReadToClose(fd, std::chrono::seconds(5));
  close(fd);
  EXPECT_FALSE(reply.timed_out);
  EXPECT_EQ(Body(reply.raw), "127.0.0.1");
}

TEST_F(UpdateServiceHttpTest, bad_requests_get_an_http_error_and_the_service_goes_on) {
  // The "s" suffix is needed where a text holds a zero byte: a plain literal would be cut at "\0",
  // and the request would arrive without the end of its header and the blank line.
  const std::vector<std::tuple<const char *, std::string, int>> cases = {
      {"garbage bytes", "\x01\xff\xfe garbage\n\n"s, 400},
      {"empty line only", "\n\n", 400},
      {"no version", "GET /ip.php\n\n", 400},
      {"unknown version", "GET /ip.php HTTP/2.0\n\n", 400},
      {"extra space", "GET  /ip.php HTTP/1.0\n\n", 400},
      {"relative target without slash", "GET ip.php HTTP/1.0\n\n", 400},
      {"absolute URL without host", "GET http:///ip.php HTTP/1.0\n\n", 400},
      {"header without colon", "GET /ip.php HTTP/1.0\nUser-Agent\n\n", 400},
      {"control byte in header", "GET /ip.php HTTP/1.0\nX: a\0b\n\n"s, 400},
      {"other method", "POST /update.php HTTP/1.0\n\n", 405},
      {"unknown path", "GET /index.html HTTP/1.0\n\n", 404},
      {"path differs in case", "GET /IP.PHP HTTP/1.0\n\n", 404},
  };
  for (const auto &[label, request, code] : cases) {
    SCOPED_TRACE(label);
    const Reply reply = Send(request);
    EXPECT_EQ(HttpCode(reply.raw), code) << reply.raw;
    // An error answer must not hold "status=", the form in which the result of an update is given.
    EXPECT_EQ(reply.raw.find("status="), std::string::npos);
  }
  EXPECT_EQ(Body(Send(ClientRequest("/ip.php")).raw), "127.0.0.1");
}

TEST_F(UpdateServiceHttpTest, oversized_request_is_refused_whole) {
  // The request is complete and well formed apart from its size, so the length alone leads to 431.
  const std::string huge = "GET /ip.php?" + std::string(20000, 'a') + " HTTP/1.0\n\n";
  const Reply reply = Send(huge);
  EXPECT_EQ(HttpCode(reply.raw), 431) << reply.raw.substr(0, 200);
  // A long header block without its end is refused the same way.
  const Reply headers = Send("GET /ip.php HTTP/1.0\n" + std::string(9000, 'x'));
  // The 9000 bytes hold no line end, so the service must refuse on the amount received and not
  // wait for a blank line.
  EXPECT_EQ(HttpCode(headers.raw), 431);
  EXPECT_EQ(Body(Send(ClientRequest("/ip.php")).raw), "127.0.0.1");
}

TEST_F(UpdateServiceHttpTest, peer_that_leaves_early_does_not_disturb_others) {
  // The peer leaves at three points: before the first byte, inside the request line, and after it
  // but before the blank line. The result of send does not matter here.
  for (const char *partial : {"", "GET /ip", "GET /ip.php HTTP/1.0\n"}) {
    const int fd = ConnectLoopback(service_.port());
    ASSERT_GE(fd, 0);
    send(fd, partial, std::char_traits<char>::length(partial), MSG_NOSIGNAL);
    close(fd);
  }
  EXPECT_EQ(Body(Send(ClientRequest("/ip.php")).raw), "127.0.0.1");
}

TEST_F(UpdateServiceHttpTest, many_requests_in_a_row_are_all_answered) {
  for (int i = 0; i < 200; ++i) {
    // Takes the two ports in turn, 100 requests each.
    const Reply reply = Exchange(service_.port(i % 2), ClientRequest("/ip.php"));
    ASSERT_EQ(Body(reply.raw), "127.0.0.1") << "request " << i;
  }
}

class UpdateServiceSlowPeerTest : public UpdateServiceTest {
 protected:
  // The base SetUp prepares and starts the service first; the restart then gives it a deadline of
  // half a second and four connection slots, on which the numbers in the tests below rest.
  void SetUp() override {
    UpdateServiceTest::SetUp();
    Restart({"--read-timeout", "0.5", "--max-connections", "4"});
  }
};

TEST_F(UpdateServiceSlowPeerTest, slow_peer_is_answered_408_at_its_deadline) {
  const int fd = ConnectLoopback(service_.port());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(send(fd, "GET /ip", 7, MSG_NOSIGNAL), 7);
  // Others are served while it dawdles.
  EXPECT_EQ(Body(Send(ClientRequest("/ip.php")).raw), "127.0.0.1");
  // The clock starts only after the other request was served. With a deadline of 0.5 s the limit
  // of 3 s leaves room for a busy machine.
  const auto start = std::chrono::steady_clock::now();
  const Reply reply = ReadToClose(fd, std::chrono::seconds(5));
  close(fd);
  EXPECT_FALSE(reply.timed_out);
  EXPECT_EQ(HttpCode(reply.raw), 408);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(UpdateServiceSlowPeerTest, peer_trickling_bytes_cannot_stretch_its_deadline) {
  const int fd = ConnectLoopback(service_.port());
  ASSERT_GE(fd, 0);
  const auto start = std::chrono::steady_clock::now();
  // One byte every 100 ms would take over two seconds for the whole request.
  std::string got;
  for (char c : std::string("GET /ip.php HTTP/1.0\nUser-Agent: slow\n\n")) {
    // A failed send means the service has already closed the connection, so the loop can end. The
    // request has 39 bytes and would need about 3.9 s, far beyond the 0.5 s deadline, although
    // each pause is only a fifth of it.
    if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
    std::this_thread::sleep_for(milliseconds(100));
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) break;
  }
  const Reply reply = ReadToClose(fd, std::chrono::seconds(5));
  close(fd);
  EXPECT_EQ(HttpCode(reply.raw), 408);
}

TEST_F(UpdateServiceSlowPeerTest, idle_connections_beyond_the_cap_wait_and_are_then_served) {
  std::vector<int> idle;
  for (int i = 0; i < 6; ++i) {
    const int fd = ConnectLoopback(service_.port());
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  // Six silent peers fill the four slots and the queue; a real request still
  // gets through once the deadlines free the slots.
  const Reply reply = Exchange(service_.port(), ClientRequest("/ip.php"), std::chrono::seconds(8));
  EXPECT_FALSE(reply.timed_out);
  EXPECT_EQ(Body(reply.raw), "127.0.0.1");
  // Closed only after the answer has come: closing earlier would free the slots without any
  // deadline having passed.
  for (int fd : idle) close(fd);
}

}  // namespace
