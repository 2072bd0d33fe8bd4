// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fake_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A plain client: connects to 127.0.0.1:port, sends request, reads until the
// service closes (or 5 s pass). Returns what arrived; *reset tells whether the
// read ended with a reset.
std::string Exchange(int port, const std::string &request, bool *reset = nullptr) {
  // Sockets here block, so each step waits on the service. The poll below is what keeps a service
  // that never closes from hanging the test.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect returns a marker text instead of an answer, so a comparison that fails on it
  // shows the cause. *reset is not written on this path and keeps the caller's value.
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return "(no connection)";
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char chunk[65536];
  if (reset) *reset = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The 5000 ms begin anew for each chunk, so they limit a silence of the service and not the
    // length of the whole exchange. On a timeout the bytes read so far are returned.
    if (::poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // errno is read straight after recv, before another call can change it. An orderly close gives
    // n == 0 and leaves *reset false; only a connection reset makes it true.
    if (n < 0 && reset) *reset = errno == ECONNRESET;
    if (n <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

// Checks which action a connection gets: the port's queue in order, then the port's default, then
// the default of the service. Each exchange reads until the close before the next one connects, so
// the connections cannot overtake each other.
TEST(FakeService, plays_the_queue_then_the_port_default_then_the_service_default) {
  FakeService::Options options;
  options.ports = {80, 8245};
  FakeService service(options);
  ASSERT_TRUE(service.Start()) << service.Error();
  service.Enqueue(80, FakeAction::Answer("first"));
  // The two pieces go out 20 ms apart. Exchange reads until the close and joins them, so the
  // client sees "second" however the chunks arrive.
  service.Enqueue(80, FakeAction::Pieces({"sec", "ond"}, milliseconds(20)));
  service.SetDefault(80, FakeAction::Answer("port default"));
  service.SetDefault(FakeAction::Answer("service default"));

  EXPECT_EQ(Exchange(80, "GET /a\n\n"), "first");
  EXPECT_EQ(Exchange(80, "GET /b\n\n"), "second");
  // The two queued actions for port 80 are used up by now, so this third connection falls to the
  // port default. Port 8245 has neither a queue nor a default of its own and gets the service's.
  EXPECT_EQ(Exchange(80, "GET /c\n\n"), "port default");
  EXPECT_EQ(Exchange(8245, "GET /d\r\n\r\n"), "service default");

  // Requests of both ports share one list in order of arrival: the three to port 80 take indexes 0
  // to 2, and the one to 8245 is index 3. Waiting for all four first keeps the indexing below in
  // range.
  ASSERT_TRUE(service.WaitForRequests(4, milliseconds(5000)));
  const auto requests = service.Requests();
  EXPECT_EQ(requests[0].bytes, "GET /a\n\n");
  EXPECT_EQ(requests[3].port, 8245);
  EXPECT_EQ(requests[3].bytes, "GET /d\r\n\r\n");
  EXPECT_EQ(service.Connections(80), 3);
}

// Queues four actions on one port and takes them with one exchange each, so the exchanges must
// keep the order of the Enqueue calls.
TEST(FakeService, large_answer_trickle_reset_and_echo) {
  FakeService::Options options;
  options.ports = {0};
  FakeService service(options);
  ASSERT_TRUE(service.Start()) << service.Error();
  // The argument is the index into options.ports, not a port number. With 0 asked for, the real
  // number is known only after Start, and the queue must be filled under that number.
  const int port = service.Port(0);
  service.Enqueue(port, FakeAction::Large(1 << 20, "status=1"));
  service.Enqueue(port, FakeAction::Trickle("abc", milliseconds(10)));
  service.Enqueue(port, FakeAction::Reset("part"));
  service.Enqueue(port, FakeAction::Echo("you sent: "));

  const std::string large = Exchange(port, "x\n\n");
  // The size given to Large includes the ending text: 1,048,576 bytes in all, of which the last 8
  // are "status=1". That is 16 times the client's 65536-byte chunk, so the answer needs at least
  // 16 reads.
  ASSERT_EQ(large.size(), 1u << 20);
  EXPECT_EQ(large.substr(large.size() - 8), "status=1");
  EXPECT_EQ(Exchange(port, "x\n\n"), "abc");
  bool reset = false;
  // The returned text is not compared, since a reset may throw away "part" before the client has
  // read it. Only the way the connection ended is checked.
  Exchange(port, "x\n\n", &reset);
  EXPECT_TRUE(reset);
  EXPECT_EQ(Exchange(port, "GET /echo\n\n"), "you sent: GET /echo\n\n");
}

// The client connects and sends nothing, so only request_wait (100 ms) ends the service's read.
// The request then counts, and the connection is held under the silence action when Stop is
// called.
TEST(FakeService, stop_ends_a_silent_connection) {
  FakeService::Options options;
  options.ports = {0};
  options.request_wait = milliseconds(100);
  FakeService service(options);
  ASSERT_TRUE(service.Start()) << service.Error();
  service.SetDefault(FakeAction::Silence());
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(service.Port(0)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_TRUE(service.WaitForRequests(1, milliseconds(5000)));  // read ends at the guard time
  service.Stop();                                               // returns although the connection is held
  char byte;
  // Zero means an orderly end of the connection. This recv has no time limit, so a Stop that left
  // the connection open would hang the test here.
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
  ::close(fd);
}

TEST(FakeService, script_lines_parse_or_name_the_bad_line) {
  struct Case {
    const char *script;
    bool ok;
    const char *error_part;
  };
  // A doubled backslash puts an escape into the script for the parser to decode, while a plain \n
  // ends a script line. So "\\r\\n" stays inside one action's text, and "b\\|c" holds a literal
  // bar that does not separate pieces.
  const Case cases[] = {
      {"# comment\n\n80 answer HTTP/1.0 200 OK\\r\\n\\r\\nstatus=1\n", true, ""},
      {"* pieces 10 a|b\\|c|d\ndefault 8245 silence\n", true, ""},
      {"default * close\n80 reset\n80 reset half\n80 trickle 5 abc\n80 large 9000 status=1\n80 echo seen:\\s\n", true,
       ""},
      {"80 answer ok\n80 shout loud\n", false, "line 2: unknown action"},
      {"eighty answer x\n", false, "line 1: a port number"},
      {"80 answer bad\\q\n", false, "bad escape"},
      {"80 trickle fast abc\n", false, "milliseconds"},
  };
  for (const Case &c : cases) {
    // Each row gets its own service, so no row sees another's actions. It is never started: a
    // script is expected to parse without a listening port, and to accept ports 80 and 8245 though
    // only 0 is listed.
    FakeService::Options options;
    options.ports = {0};
    FakeService service(options);
    std::string error;
    EXPECT_EQ(ApplyFakeScript(service, c.script, &error), c.ok) << c.script;
    // The expected part may stand anywhere in the message, so the wording around it is free to
    // change.
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
}

TEST(FakeService, text_escapes_decode) {
  std::string out;
  ASSERT_TRUE(DecodeFakeText("a\\r\\n\\t\\0\\s\\\\\\|\\x41\\x7e", &out));
  // The length is given because the text holds a NUL: without it the string would end after
  // "a\r\n\t", 4 bytes instead of 10. \s stands for a space, \x41 for "A" and \x7e for "~".
  EXPECT_EQ(out, std::string("a\r\n\t\0 \\|A~", 10));
  // \x needs two hex digits, and a backslash at the very end has nothing to escape. Both must fail
  // rather than pass through as text.
  EXPECT_FALSE(DecodeFakeText("\\x4", &out));
  EXPECT_FALSE(DecodeFakeText("\\", &out));
}

TEST(FakeService, record_file_round_trips_raw_bytes) {
  // The second request's 16 bytes hold a NUL and a line that looks like a record header, "request
  // 1 1". A parser that searched for headers instead of counting bytes would split it in two.
  const std::vector<FakeRequest> requests = {
      {80, "GET /\n\n"}, {8245, std::string("a\0b\nrequest 1 1\n", 16)}, {80, ""}};
  std::string content;
  for (const FakeRequest &r : requests) content += FormatFakeRecord(r);
  std::vector<FakeRequest> back;
  ASSERT_TRUE(ParseFakeRecords(content, &back));
  ASSERT_EQ(back.size(), requests.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].port, requests[i].port);
    EXPECT_EQ(back[i].bytes, requests[i].bytes);
  }
  // The header promises 10 bytes and only 6 follow, so a record cut short must be refused.
  EXPECT_FALSE(ParseFakeRecords("request 80 10\nshort\n", &back));
}

}  // namespace

namespace {

// Runs the real command from start to exit: script in, port number out through the ready file, two
// exchanges, SIGTERM, then the record file.
TEST(FakeServiceCommand, serves_a_script_records_requests_and_ends_on_sigterm) {
  const TempFolder dir("kivro-fake-service");
  WriteFile(dir.File("script"),
            "# two answers, then silence\n* answer HTTP/1.0 200 OK\\r\\n\\r\\nstatus=1\ndefault * close\n");
  ChildProcess child;
  ASSERT_TRUE(child.Start({KIVRO_FAKE_SERVICE, "--port", "0", "--script", dir.File("script"), "--record",
                           dir.File("record"), "--ready", dir.File("ready")},
                          InheritedEnvironment(), ChildFiles{.out = dir.File("out")}));
  // Reads the file anew on each call. The command renames it into place when complete, so content
  // that is not empty is the whole port line and never half a number.
  const auto ready = [&] { return ReadFile(dir.File("ready")); };
  ASSERT_TRUE(child.WaitWhileRunning([&] { return !ready().empty(); }, seconds(5)))
      << "fake-service did not get ready within 5 s: " << ReadFile(dir.File("out"));
  const int port = std::stoi(ready());
  EXPECT_EQ(Exchange(port, "GET /one\n\n"), "HTTP/1.0 200 OK\r\n\r\nstatus=1");
  EXPECT_EQ(Exchange(port, "GET /two\n\n"), "");

  ASSERT_TRUE(child.Signal(SIGTERM));
  // The start value differs from the expected 0, so a code that was never filled in cannot pass
  // for a clean exit.
  int code = -1;
  ASSERT_TRUE(child.WaitExit(seconds(5), &code)) << "fake-service did not end within 5 s of SIGTERM";
  EXPECT_EQ(code, 0);
  std::vector<FakeRequest> requests;
  // Read after the exit, when the command has closed the file.
  ASSERT_TRUE(ParseFakeRecords(ReadFile(dir.File("record")), &requests));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].bytes, "GET /one\n\n");
  EXPECT_EQ(requests[1].bytes, "GET /two\n\n");
}

// The command binds its port before it reads the script, and a failed bind exits 1. Port 0 keeps a
// busy port from hiding the expected 2.
TEST(FakeServiceCommand, bad_script_exits_2_naming_the_line) {
  const TempFolder dir("kivro-fake-service");
  // The first line is valid, so the 2 in the message shows that lines are counted from 1.
  WriteFile(dir.File("script"), "80 answer fine\n80 dance\n");
  ChildProcess child;
  ASSERT_TRUE(child.Start({KIVRO_FAKE_SERVICE, "--port", "0", "--script", dir.File("script")}, InheritedEnvironment(),
                          ChildFiles{.out = dir.File("out"), .err = dir.File("err")}));
  int code = -1;
  ASSERT_TRUE(child.WaitExit(seconds(5), &code));
  EXPECT_EQ(code, 2);
  EXPECT_NE(ReadFile(dir.File("err")).find("line 2: unknown action"), std::string::npos);
}

}  // namespace
