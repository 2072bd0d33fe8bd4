// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/update_request.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "tests/protocol/protocol_fixture.h"
#include "tests/support/capabilities.h"
#include "tests/support/dead_stack.h"
#include "tests/support/percent_encoding.h"

namespace {

using std::chrono::milliseconds;

// Gives every test a complete account and address, since each request carries all of them; a test
// overwrites just the fields it is about.
class UpdateRequest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    std::snprintf(ClientState.Login, sizeof ClientState.Login, "%s", "alice");
    std::snprintf(ClientState.Password, sizeof ClientState.Password, "%s", "s3cret");
    std::snprintf(ClientState.CurrentAddress, sizeof ClientState.CurrentAddress, "%s", "192.0.2.17");
  }

  // Waits up to five seconds for a request to be recorded, then returns the newest one. If none
  // came, the expectation fails and an empty string lets the caller go on instead of reading from
  // an empty list.
  std::string OnlyRequest() {
    EXPECT_TRUE(service_.WaitForRequests(1, milliseconds(5000)));
    const auto requests = service_.Requests();
    return requests.empty() ? std::string() : requests.back().bytes;
  }
};

// The bytes of a literal, zero bytes inside and the closing one included.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the closing zero of the literal, which the error file also ends with:
  // Bytes("nothing") is 8 bytes long.
  return std::string(text, N);
}

// The query of a request line, split into decoded keys and values.
std::map<std::string, std::string> QueryOf(const std::string &request) {
  // A key that appears twice keeps its last value.
  std::map<std::string, std::string> values;
  const std::size_t start = request.find('?') + 1;
  // The version mark ends the query. A raw space inside a value would not match it, as the whole
  // text up to the bare line feed is needed.
  const std::size_t end = request.find(" HTTP/1.0\n");
  const std::string query = request.substr(start, end - start);
  std::size_t at = 0;
  // For "a=1&b=2", 7 characters long, the first pair ends at 3 and the second at 7; the position
  // then becomes 8 and the loop stops.
  while (at <= query.size()) {
    std::size_t amp = query.find('&', at);
    // The last pair has no & behind it, so it runs to the end of the query.
    if (amp == std::string::npos) amp = query.size();
    const std::string pair = query.substr(at, amp - at);
    const std::size_t eq = pair.find('=');
    // Splitting comes before decoding, so an encoded & or = inside a value cannot be taken for a
    // separator.
    values[pair.substr(0, eq)] = PercentDecoded(pair.substr(eq + 1));
    at = amp + 1;
  }
  return values;
}

// The whole request is compared, byte for byte: lines end in a bare LF, and the same name goes out
// as host= or, with GroupMode set, as groupname=.
TEST_F(UpdateRequest, request_bytes_for_host_and_group) {
  service_.SetDefault(FakeAction::Answer("HTTP/1.0 200 OK\r\n\r\nstatus=1"));
  EXPECT_EQ(SendUpdate("myhost.example.org", 80), StatusSet);
  EXPECT_EQ(OnlyRequest(),
            "GET http://localhost/update.php?username=alice&pass=s3cret&host=myhost.example.org&ip=192.0.2.17 "
            "HTTP/1.0\nUser-Agent: OS/2 QEV 1.0.0\n\n");

  ClientState.GroupMode = 1;
  EXPECT_EQ(SendUpdate("office", 8245), StatusSet);
  const auto requests = service_.Requests();
  // An assertion, because the checks below index the second request.
  ASSERT_EQ(requests.size(), 2u);
  // The port shows only in the connection; the request line is the same on 8245 as on 80.
  EXPECT_EQ(requests[1].port, 8245);
  EXPECT_EQ(requests[1].bytes,
            "GET http://localhost/update.php?username=alice&pass=s3cret&groupname=office&ip=192.0.2.17 "
            "HTTP/1.0\nUser-Agent: OS/2 QEV 1.0.0\n\n");
}

// Letters, digits and - . _ ~ go out as they are; other bytes become % and two capital hex digits,
// one escape per byte, so the two-byte character in the host name becomes %C3%A4.
TEST_F(UpdateRequest, query_values_are_percent_encoded_and_arrive_exact) {
  service_.SetDefault(FakeAction::Answer("status=1"));
  std::snprintf(ClientState.Login, sizeof ClientState.Login, "%s", "a&b=c d");
  // The CR LF in this password would end the request line and start a header of its own if it went
  // out raw.
  std::snprintf(ClientState.Password, sizeof ClientState.Password, "%s", "p%ss/?#\r\nHost: x");
  EXPECT_EQ(SendUpdate("h\xC3\xA4st+1.ex-am_ple~", 80), StatusSet);
  const std::string request = OnlyRequest();
  EXPECT_EQ(request,
            "GET http://localhost/update.php?username=a%26b%3Dc%20d&pass=p%25ss%2F%3F%23%0D%0AHost%3A%20x"
            "&host=h%C3%A4st%2B1.ex-am_ple~&ip=192.0.2.17 HTTP/1.0\nUser-Agent: OS/2 QEV 1.0.0\n\n");
  // Decoding the query again shows that the encoding loses nothing, apart from the exact spelling
  // checked above.
  const auto values = QueryOf(request);
  EXPECT_EQ(values.at("username"), "a&b=c d");
  EXPECT_EQ(values.at("pass"), "p%ss/?#\r\nHost: x");
  EXPECT_EQ(values.at("host"), "h\xC3\xA4st+1.ex-am_ple~");
  EXPECT_EQ(values.at("ip"), "192.0.2.17");
}

TEST_F(UpdateRequest, longest_values_are_sent_whole) {
  service_.SetDefault(FakeAction::Answer("status=11"));
  // Each of these characters needs an escape, so the values triple in size: 79 characters of login
  // become 237 bytes. This is the most room the request can need for them.
  const std::string login(79, '&'), password(79, ' '), name(kNameSize - 1, '=');
  std::snprintf(ClientState.Login, sizeof ClientState.Login, "%s", login.c_str());
  std::snprintf(ClientState.Password, sizeof ClientState.Password, "%s", password.c_str());
  std::snprintf(ClientState.CurrentAddress, sizeof ClientState.CurrentAddress, "%s", "255.255.255.255");
  ClientState.GroupMode = 1;
  EXPECT_EQ(SendUpdate(name.c_str(), 80), StatusGroupSet);
  const std::string request = OnlyRequest();
  // The tail is the first thing lost when a request is cut short, and QueryOf needs it to find the
  // end of the query.
  ASSERT_NE(request.find(" HTTP/1.0\nUser-Agent: OS/2 QEV 1.0.0\n\n"), std::string::npos);
  const auto values = QueryOf(request);
  EXPECT_EQ(values.at("username"), login);
  EXPECT_EQ(values.at("pass"), password);
  EXPECT_EQ(values.at("groupname"), name);
  EXPECT_EQ(values.at("ip"), "255.255.255.255");
}

// The number is read much as strtol does it: blanks are skipped, a sign is taken, digits are read
// up to the first other byte. No digits give 0, and a number beyond 32 bits is held at the nearest
// limit.
TEST_F(UpdateRequest, status_is_the_number_behind_the_first_status_key) {
  struct Case {
    const char *what;
    std::string answer;
    UpdateResult expected;
  };
  std::string behind_limit(8190, 'x');
  behind_limit += "status=1";
  // 8182 filler bytes and the 8 of "status=4" make 8190, so the digit just fits.
  std::string at_limit(8190 - 8, 'x');
  at_limit += "status=4";  // its digit is the last byte received
  const Case cases[] = {
      {"body", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nstatus=1", 1},
      {"first occurrence, in a header", "HTTP/1.0 200 OK\r\nX-Note: status=7\r\n\r\nstatus=1", 7},
      {"spaces before the digits", "status=   42", 42},
      {"tab and plus", "status=\t+5", 5},
      {"a letter right behind", "status=abc", 0},
      {"digits then letters", "status=12abc", 12},
      {"a negative number", "status=-3", -3},
      // The service's numbers that are also numbers of our own failures stay
      // the service's: none of them is a failed connect, an unsaved answer or
      // an unreadable password.
      {"the service's -1", "status=-1", -1},
      {"the service's -5", "status=-5", -5},
      {"the service's -14", "status=-14", -14},
      {"the service's -15", "status=-15", -15},
      {"held at the 32-bit limit", "status=99999999999", 2147483647},
      {"held at the negative limit", "status=-99999999999", -2147483648LL},
      {"behind a zero byte", std::string("junk\0status=2", 13), 2},
      {"status 99", "status=99", 99},
      {"at the end of 8190 bytes", at_limit, 4},
  };
  // One answer is queued for each update, so every case meets its own.
  for (const Case &c : cases) {
    service_.Enqueue(80, FakeAction::Answer(c.answer));
    const UpdateResult result = SendUpdate("h.example", 80);
    EXPECT_EQ(result, c.expected) << c.what;
    // The value alone does not tell whose number it is; IsOwnResult must say no even for the
    // service's -1 or -14.
    EXPECT_FALSE(IsOwnResult(result)) << c.what;
    EXPECT_FALSE(std::filesystem::exists("kivro.err")) << c.what;
  }
}

// Saving makes two changes to these answers: each LF gets a CR in front, even where one stands
// already, so CR LF becomes CR CR LF; and one zero byte is added at the end.
TEST_F(UpdateRequest, answer_without_status_goes_to_the_error_file) {
  struct Case {
    const char *what;
    std::string answer;
    std::string file;
  };
  std::string long_answer;
  // 220 lines make 8580 bytes, so the status key starts well past the 8190 bytes that are read.
  // The file gets exactly 210 lines.
  for (int i = 0; i < 220; ++i) long_answer += "line of the answer, no key in it here.\n";  // 39 bytes a line
  long_answer += "status=1";
  std::string long_file;
  for (char c : long_answer.substr(0, 8190)) {
    if (c == '\n') long_file += '\r';
    long_file += c;
  }
  // The expected file is 8190 bytes, 210 added CRs and this zero: 8401 bytes.
  long_file += '\0';
  const Case cases[] = {
      {"line ends expanded", "HTTP/1.0 500 Oops\r\nX: y\n\nno key", Bytes("HTTP/1.0 500 Oops\r\r\nX: y\r\n\r\nno key")},
      {"capital S", "Status=1", Bytes("Status=1")},
      {"no answer at all", "", Bytes("")},
      {"zero bytes kept", std::string("a\0b\n", 4), Bytes("a\0b\r\n")},
      {"status behind byte 8190", long_answer, long_file},
  };
  for (const Case &c : cases) {
    // A peer that closes without a word is treated like an answer with no status, not as a failed
    // read.
    service_.Enqueue(80, c.answer.empty() ? FakeAction::CloseWithoutAnswer() : FakeAction::Answer(c.answer));
    EXPECT_EQ(SendUpdate("h.example", 80), ResultNoStatus) << c.what;
    EXPECT_EQ(ReadFile("kivro.err"), c.file) << c.what;
    struct stat st;
    ASSERT_EQ(::stat("kivro.err", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The file is for its owner alone, whatever the answer held.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
  }
}

// The old file is far longer than the new answer, so any part of it that survived would show
// behind the new text.
TEST_F(UpdateRequest, error_file_is_replaced_and_then_left_alone_by_a_success) {
  {
    std::ofstream old("kivro.err", std::ios::binary);
    old << std::string(10000, 'o');
  }
  service_.Enqueue(80, FakeAction::Answer("nothing"));
  EXPECT_EQ(SendUpdate("h.example", 80), ResultNoStatus);
  EXPECT_EQ(ReadFile("kivro.err"), Bytes("nothing"));
  // 0 is a status like any other; an update that finds one does not touch the file of an earlier
  // failure.
  service_.Enqueue(80, FakeAction::Answer("status=0"));
  EXPECT_EQ(SendUpdate("h.example", 80), StatusAlreadySet);
  EXPECT_EQ(ReadFile("kivro.err"), Bytes("nothing"));
}

// A kivro.err that is refused or cannot be written: the result says the
// answer was not saved, errno says why, and what lies there is left alone.
TEST_F(UpdateRequest, a_refused_or_unwritable_error_file_is_reported_not_saved) {
  // Each case plants its fault, runs one update, and then checks that the planted thing is
  // unchanged.
  struct Case {
    const char *what;
    std::function<void()> plant;  // makes the fault in the current folder
    int error;
    std::function<void()> check;  // what was there is as it was
    bool as_ordinary_user = false;
  };
  const Case cases[] = {
      {"a symbolic link",
       [] {
         std::ofstream("target", std::ios::binary) << "precious";
         // The link must not be followed: the text in its target would otherwise be replaced by
         // the answer.
         ASSERT_EQ(::symlink("target", "kivro.err"), 0);
       },
       ELOOP,
       [] {
         EXPECT_EQ(ReadFile("target"), "precious");
         EXPECT_TRUE(std::filesystem::is_symlink("kivro.err"));
       }},
      {"a dangling symbolic link", [] { ASSERT_EQ(::symlink("missing", "kivro.err"), 0); }, ELOOP,
       [] { EXPECT_FALSE(std::filesystem::exists("missing")); }},
      {"a named pipe", [] { ASSERT_EQ(::mkfifo("kivro.err", 0644), 0); }, EINVAL,
       [] { EXPECT_TRUE(std::filesystem::is_fifo("kivro.err")); }},
      {"a folder",
       [] {
         ASSERT_TRUE(std::filesystem::create_directory("kivro.err"));
         std::ofstream("kivro.err/inside", std::ios::binary) << "kept";
       },
       EISDIR, [] { EXPECT_EQ(ReadFile("kivro.err/inside"), "kept"); }},
      {"a read-only folder", [] { ASSERT_EQ(::chmod(".", 0555), 0); }, EACCES,
       [] {
         // After the check the folder becomes writable again, so it is not left read-only for
         // whatever comes next.
         EXPECT_FALSE(std::filesystem::exists("kivro.err"));
         ::chmod(".", 0755);
       },
       true},
  };
  service_.SetDefault(FakeAction::Answer("no status"));
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each case keeps one planted kivro.err from getting in the way of the next.
    const std::filesystem::path folder = folder_ / ("case" + std::to_string(n++));
    std::filesystem::create_directory(folder);
    // The error file is named relative to the current folder, so both the fault and the update
    // must happen in here.
    std::filesystem::current_path(folder);
    c.plant();
    UpdateResult result;
    int error;
    {
      // Root passes over file modes; an ordinary user does not.
      WithoutCapabilities user({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER});
      // Dropping the capabilities matters only for the case that depends on file modes; the others
      // go on even if it did not work.
      ASSERT_TRUE(!c.as_ordinary_user || user.ok());
      errno = 0;
      result = SendUpdate("h.example", 80);
      // errno is copied at once, before the end of the block or a later call can change it.
      error = errno;
    }
    EXPECT_EQ(result, ResultNoStatusNotSaved);
    EXPECT_EQ(error, c.error) << std::strerror(error);
    c.check();
    std::filesystem::current_path(folder_);
  }
  // With the fault gone, the answer is saved again.
  EXPECT_EQ(SendUpdate("h.example", 80), ResultNoStatus);
  EXPECT_EQ(ReadFile("kivro.err"), Bytes("no status"));
}

// Here the file can be opened but not filled, which must give the same result as a file that is
// refused.
TEST_F(UpdateRequest, a_write_that_fails_is_reported_not_saved) {
  // A file size limit below the answer's length: the write itself fails.
  struct sigaction ignore {
  }, old{};
  // By default SIGXFSZ ends the process. With the signal ignored, the write returns with EFBIG
  // instead.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  // The soft limit only: the hard one could not be raised back.
  const rlimit small{4, limit.rlim_max};
  service_.SetDefault(FakeAction::Answer("an answer without a status"));
  // The limit holds for the whole process, test output included, so it is in force just for the
  // update and is lifted before any expectation can print.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  errno = 0;
  const UpdateResult result = SendUpdate("h.example", 80);
  const int error = errno;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  ::sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(result, ResultNoStatusNotSaved);
  EXPECT_EQ(error, EFBIG) << std::strerror(error);
}

// A service that echoes the request hands the password back: the error file
// holds the answer with the password masked where it stands as the value of
// pass=, in every encoding a service may give it back, and the rest as
// received, the password's text elsewhere among it.
TEST_F(UpdateRequest, error_file_masks_the_password_raw_and_encoded) {
  struct Case {
    const char *what;
    const char *password;
    std::string before;  // what the service sends ahead of the echoed request
    std::string file;
  };
  // The mask is eight asterisks whatever the password's length, so the file does not give the
  // length away. Each bare LF of the request shows here as CR LF.
  const std::string masked_request =
      "GET http://localhost/update.php?username=alice&pass=********&host=h.example&ip=192.0.2.17 HTTP/1.0\r\n"
      "User-Agent: OS/2 QEV 1.0.0\r\n\r\n";
  const char *const kPassword = "Sesam&Oeffne=42 x";
  // The key decides, not the text: a wrong or shortened value behind pass= is masked too, while
  // the password "0" leaves "Count: 10" alone. A value ends at & or white space unless the full
  // password, raw or encoded, runs past that point. An empty value gets no mask. An Authorization
  // header loses all behind its colon, but only where the name starts the line.
  const Case cases[] = {
      {"encoded in the echoed request", kPassword, "HTTP/1.0 400 Bad Request\r\n\r\nYou sent:\n",
       "HTTP/1.0 400 Bad Request\r\r\n\r\r\nYou sent:\r\n" + masked_request},
      {"hex digits in lower case", kPassword, "pass=Sesam%26Oeffne%3d42%20x&a=1\n",
       "pass=********&a=1\r\n" + masked_request},
      {"a plus for the space", kPassword, "pass=Sesam%26Oeffne%3D42+x&a=1\n", "pass=********&a=1\r\n" + masked_request},
      {"raw, its & and space among it", kPassword, "pass=Sesam&Oeffne=42 x&a=1\n",
       "pass=********&a=1\r\n" + masked_request},
      {"every byte escaped", "ab c", "pass=%61%42%20%63 rest\n", "pass=******** rest\r\n" + masked_request},
      {"to a space", "abc123", "pass=abc123 rest\n", "pass=******** rest\r\n" + masked_request},
      {"to a line end", "abc123", "pass=abc123\r\nnext\n", "pass=********\r\r\nnext\r\n" + masked_request},
      {"the key in capitals", "abc123", "PASS=abc123&a=1\n", "PASS=********&a=1\r\n" + masked_request},
      {"another value of the key", "abc123", "pass=guess&a=1\n", "pass=********&a=1\r\n" + masked_request},
      {"the password cut short, then more", "abc123", "pass=abc12&a=1\n", "pass=********&a=1\r\n" + masked_request},
      {"an empty value", "abc123", "pass=&a=1\n", "pass=&a=1\r\n" + masked_request},
      {"an echoed Authorization header", "abc123", "HTTP/1.0 400 No\nauthorization: Basic YWxpY2U6czNjcmV0\n",
       "HTTP/1.0 400 No\r\nauthorization:********\r\n" + masked_request},
      {"Authorization only as a header", "abc123", "X-Authorization: kept\nsee Authorization: kept\n",
       "X-Authorization: kept\r\nsee Authorization: kept\r\n" + masked_request},
      {"the text elsewhere is the answer's own", "0", "HTTP/1.0 200 OK\r\nCount: 10\n",
       "HTTP/1.0 200 OK\r\r\nCount: 10\r\n" + masked_request},
  };
  for (const Case &c : cases) {
    CopyText(ClientState.Password, c.password);
    // The service sends the case's text and then the request it received, so every file also ends
    // with the masked request.
    service_.Enqueue(80, FakeAction::Echo(c.before));
    EXPECT_EQ(SendUpdate("h.example", 80), ResultNoStatus) << c.what;
    EXPECT_EQ(ReadFile("kivro.err"), c.file + std::string(1, '\0')) << c.what;
  }
}

// An answer that ends in the password's value: masked to the end.
TEST_F(UpdateRequest, error_file_masks_a_value_that_ends_the_answer) {
  // No & or blank follows the value here, so the end of the answer has to end it; the closing zero
  // byte still comes after the mask.
  service_.Enqueue(80, FakeAction::Answer("you sent pass=s3cret"));
  EXPECT_EQ(SendUpdate("h.example", 80), ResultNoStatus);
  EXPECT_EQ(ReadFile("kivro.err"), Bytes("you sent pass=********"));
}

// The account password is empty because the store could not be read: no
// connection is made, so nothing is sent; a password entered since is sent.
TEST_F(UpdateRequest, an_unread_password_is_not_sent_empty) {
  service_.SetDefault(FakeAction::Answer("status=1"));
  // The flag together with an empty password stops the update. An empty password by itself is not
  // what this test sets up.
  ClientState.PasswordUnreadable = 1;
  ClientState.Password[0] = '\0';
  EXPECT_EQ(SendUpdate("h.example", 80), ResultPasswordUnreadable);
  // The count of connections shows that the refusal comes before the connect, not merely before
  // the send.
  EXPECT_EQ(service_.Connections(80), 0);

  // The flag is still set here: a password that is not empty is enough for the update to go ahead.
  CopyText(ClientState.Password, "typed anew");
  EXPECT_EQ(SendUpdate("h.example", 80), StatusSet);
  const auto values = QueryOf(OnlyRequest());
  EXPECT_EQ(values.at("pass"), "typed anew");
}

// No clear copy outlives the update: not in RequestBuffer (the request, or an
// answer that echoes it) and not in the stack frames the update used.
TEST_F(UpdateRequest, no_copy_of_the_password_is_left_after_an_update) {
  CopyText(ClientState.Password, "Sesam&Oeffne=42 x");
  const std::string encoded = "Sesam%26Oeffne%3D42%20x";
  // A check of the check: this function leaves a copy in its dead frame on purpose. If LeftOnStack
  // does not find it where dead frames can be seen, the searches below would prove nothing.
  const bool sees = LeftOnStack(encoded, [&] {
    char copy[64];
    CopyText(copy, encoded.c_str());
    // Tells the compiler that the copy is used, so it cannot drop the array as dead.
    asm volatile("" : : "r"(copy) : "memory");
  });
  ASSERT_EQ(sees, dead_stack::kSeesDeadFrames) << "the stack check does not see a copy left behind";
  struct Case {
    const char *what;
    FakeAction action;
    UpdateResult expected;
  };
  // The ways out of an update differ in what they leave to wipe: a parsed status, an echo that
  // puts the password into the answer as well, a saved answer, and a read that fails half way.
  const Case cases[] = {
      {"a status", FakeAction::Answer("status=1"), StatusSet},
      {"an echo with a status", FakeAction::Echo("status=1\n"), StatusSet},
      {"an echo without one", FakeAction::Echo(""), ResultNoStatus},
      {"a reset mid-answer", FakeAction::Reset("HTTP/1.0 200 OK\r\n"), ResultReadFailed},
  };
  for (const Case &c : cases) {
    // The raw and the encoded form differ in their bytes, so finding neither takes two searches,
    // each around an update of its own.
    for (const std::string &needle : {std::string(ClientState.Password), encoded}) {
      service_.Enqueue(80, c.action);
      UpdateResult result = 0;
      EXPECT_FALSE(LeftOnStack(needle, [&] { result = SendUpdate("h.example", 80); })) << c.what << ": " << needle;
      EXPECT_EQ(result, c.expected) << c.what;
      // The whole buffer must be zero, not just the part where the password stood.
      EXPECT_EQ(std::string(ClientState.RequestBuffer, sizeof ClientState.RequestBuffer),
                std::string(sizeof ClientState.RequestBuffer, '\0'))
          << c.what << ": RequestBuffer is not wiped";
    }
  }
}

// A whole answer that ends with the close is taken at once, not held until
// the transaction's deadline.
TEST_F(UpdateRequest, a_short_answer_is_taken_at_its_close) {
  // With half a second for the transaction, an update that waited for more after the close would
  // run into its deadline and not return the status.
  setenv("KIVRO_NET_TIMEOUT", "0.5", 1);
  service_.SetDefault(80, FakeAction::Answer("status=1"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendUpdate("h.example", 80), StatusSet);
  // Far above the half second, so a slow machine does not fail the test.
  EXPECT_LT(SecondsSince(start), 3.0);
  // Built with an explicit size, so the search goes past zero bytes to the end of the buffer.
  const std::string buffer(ClientState.RequestBuffer, sizeof ClientState.RequestBuffer);
  EXPECT_EQ(buffer.find("s3cret"), std::string::npos) << "the password is left in RequestBuffer";
  EXPECT_FALSE(std::filesystem::exists("kivro.err"));
}

}  // namespace
