// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/visible_address.h"

#include <cstring>

#include "tests/protocol/protocol_fixture.h"

namespace {

using std::chrono::milliseconds;

// The same bytes go to every port, so the port is not named in them. Lines end in a bare LF.
constexpr char kRequest[] = "GET http://localhost/ip.php HTTP/1.0\nUser-Agent: OS/2 QEV 1.0.0\n\n";

using VisibleAddress = ProtocolTest;

// The address is what stands behind the last LF, up to a zero byte if there is one. Without an LF,
// or with more than 15 bytes there, the result is a failure and the text becomes "---".
TEST_F(VisibleAddress, last_line_of_the_answer_becomes_the_address) {
  struct Case {
    const char *what;
    std::string answer;
    UpdateResult expected;
    const char *text;
  };
  std::string beyond_limit(8180, 'x');
  beyond_limit += "\n1.2.3.4xx";  // ends exactly at byte 8190
  beyond_limit += "\n9.9.9.9";    // never read
  const Case cases[] = {
      {"headers and a body", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n192.0.2.17", ResultOk, "192.0.2.17"},
      {"body ended by LF", "HTTP/1.0 200 OK\r\n\r\n192.0.2.17\n", ResultOk, ""},
      {"body ended by a lone CR", "HTTP/1.0 200 OK\r\n\r\n192.0.2.17\r", ResultOk, "192.0.2.17\r"},
      {"only headers ended by CR LF", "HTTP/1.0 200 OK\r\n\r\n", ResultOk, ""},
      {"no LF", "192.0.2.17", ResultNoVisibleAddress, "---"},
      {"empty answer", "", ResultNoVisibleAddress, "---"},
      {"zero byte inside", std::string("a\n10.0.0.1\0\n10.0.0.2", 20), ResultOk, "10.0.0.1"},
      {"exactly 15 characters", "x\n255.255.255.255", ResultOk, "255.255.255.255"},
      {"16 characters", "x\n255.255.255.2555", ResultNoVisibleAddress, "---"},
      {"an error text", "x\nService busy, try again later", ResultNoVisibleAddress, "---"},
      // What cannot be saved as LastIP is no address: nothing would be logged
      // as set that the next start does not know.
      {"not UTF-8", "x\n10.0.0.\xff", ResultNoVisibleAddress, "---"},
      {"a UTF-8 character cut short", "x\n10.0.0.1\xc3", ResultNoVisibleAddress, "---"},
      {"a whole UTF-8 character", "x\n10.0.0.\xc3\xa9", ResultOk, "10.0.0.\xc3\xa9"},
      {"past 8190 bytes", beyond_limit, ResultOk, "1.2.3.4xx"},
  };
  for (const Case &c : cases) {
    service_.Enqueue(8245, FakeAction::Answer(c.answer));
    // An old address is put in first, so a failure has to replace it and cannot pass by leaving
    // the field alone.
    std::snprintf(ClientState.ProxyAddress, sizeof ClientState.ProxyAddress, "%s", "10.9.9.9");
    EXPECT_EQ(QueryVisibleAddress(ClientState.ProxyAddress, 8245), c.expected) << c.what;
    EXPECT_STREQ(ClientState.ProxyAddress, c.text) << c.what;
  }
}

// The caller picks both the field to fill and the port; neither may change the request.
TEST_F(VisibleAddress, both_ports_get_the_same_request_bytes) {
  service_.SetDefault(FakeAction::Answer("x\n1.2.3.4"));
  ASSERT_EQ(QueryVisibleAddress(ClientState.ProxyAddress, 8245), ResultOk);
  ASSERT_EQ(QueryVisibleAddress(ClientState.NatAddress, 80), ResultOk);
  // Both requests must be recorded before the list is indexed.
  ASSERT_TRUE(service_.WaitForRequests(2, milliseconds(5000)));
  const auto requests = service_.Requests();
  EXPECT_EQ(requests[0].port, 8245);
  EXPECT_EQ(requests[0].bytes, kRequest);
  EXPECT_EQ(requests[1].port, 80);
  EXPECT_EQ(requests[1].bytes, kRequest);
  EXPECT_STREQ(ClientState.NatAddress, "1.2.3.4");
}

}  // namespace
