// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fake_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Checked before each read of up to 4096 bytes, so a recorded request can pass this limit by at
// most 4095 bytes.
constexpr std::size_t kRequestLimit = 64 * 1024;
// The longest time an orderly close waits for the client to close its side.
constexpr auto kDrainWait = std::chrono::milliseconds(2000);

// Takes bare LF as well as CRLF line ends. The caller passes everything read so far, so an end
// mark split between two reads is still found.
bool EndsRequest(const std::string &bytes) {
  return bytes.find("\n\n") != std::string::npos || bytes.find("\r\n\r\n") != std::string::npos;
}

// Sends bytes whole; false when the peer has gone or the service stops.
bool SendAllBytes(int fd, int stop_fd, const std::string &bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // The wait has no timeout, so the stop pipe is polled too; without it a client that stops
    // reading would keep Stop waiting for this thread.
    pollfd fds[2] = {{fd, POLLOUT, 0}, {stop_fd, POLLIN, 0}};
    const int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || fds[1].revents != 0) return false;
    // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
    // test process. MSG_DONTWAIT makes a full socket buffer return EAGAIN, so the waiting is done
    // in poll, where a stop is noticed.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FakeAction FakeAction::Answer(std::string bytes) {
  FakeAction a;
  a.pieces.push_back(std::move(bytes));
  return a;
}

FakeAction FakeAction::Pieces(std::vector<std::string> pieces, std::chrono::milliseconds delay) {
  FakeAction a;
  a.pieces = std::move(pieces);
  a.delay = delay;
  return a;
}

FakeAction FakeAction::Trickle(const std::string &bytes, std::chrono::milliseconds interval) {
  FakeAction a;
  // Each byte becomes a piece of its own and Serve waits before each piece, so "abc" at 100 ms
  // takes at least 300 ms.
  for (char c : bytes) a.pieces.emplace_back(1, c);
  a.delay = interval;
  return a;
}

FakeAction FakeAction::Silence() {
  FakeAction a;
  a.end = End::kHold;
  return a;
}

// The defaults do the work: no pieces, an orderly close, and the request is still read and
// recorded first.
FakeAction FakeAction::CloseWithoutAnswer() { return FakeAction{}; }

FakeAction FakeAction::Reset(std::string bytes) {
  FakeAction a;
  if (!bytes.empty()) a.pieces.push_back(std::move(bytes));
  a.end = End::kReset;
  return a;
}

FakeAction FakeAction::Echo(std::string before) {
  // The request is not known yet, so only a flag is set here; Serve adds the received bytes as the
  // last piece.
  FakeAction a = Answer(std::move(before));
  a.echo_request = true;
  return a;
}

FakeAction FakeAction::Large(std::size_t size, const std::string &tail) {
  std::string bytes;
  // With size 100 and a tail of 10 bytes there are 90 filler bytes, with an LF at index 63. A tail
  // longer than size is sent whole, so the answer is then longer than size.
  const std::size_t filler = size > tail.size() ? size - tail.size() : 0;
  bytes.reserve(filler + tail.size());
  for (std::size_t i = 0; i < filler; ++i) bytes.push_back(i % 64 == 63 ? '\n' : 'x');
  bytes += tail;
  return Answer(std::move(bytes));
}

FakeService::FakeService() : FakeService(Options{}) {}

FakeService::FakeService(Options options) : options_(std::move(options)) {}

FakeService::~FakeService() { Stop(); }

bool FakeService::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return true;
  // Stop writes one byte to this pipe and nobody reads it, so it wakes every thread that polls the
  // read end.
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, options_.address.c_str(), &address.sin_addr) != 1) {
    error_ = "not an IPv4 address: " + options_.address;
    return false;
  }
  for (int port : options_.ports) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a new service bind a port whose earlier connections are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
      // The message is built before the close calls below, which may change errno. The listeners
      // opened for earlier ports are then closed too, so a failed start leaves no port listening.
      error_ = "cannot listen on " + options_.address + ":" + std::to_string(port) + ": " + std::strerror(errno);
      if (fd >= 0) ::close(fd);
      for (int l : listeners_) ::close(l);
      listeners_.clear();
      bound_ports_.clear();
      return false;
    }
    // The kernel is asked for the port, because a configured 0 is replaced by a free one. Both
    // vectors grow together, so index i means the same listener in each.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    listeners_.push_back(fd);
    bound_ports_.push_back(ntohs(bound.sin_port));
  }
  running_ = true;
  stopping_ = false;
  // Started after both vectors are filled, because AcceptLoop reads them without the mutex.
  acceptor_ = std::thread(&FakeService::AcceptLoop, this);
  return true;
}

void FakeService::Stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    stopping_ = true;
    const char byte = 1;
    // The pipe stays readable from here on: every wait of the service sees it.
    [[maybe_unused]] const ssize_t n = ::write(stop_pipe_[1], &byte, 1);
  }
  // Joined without holding the mutex, which the acceptor needs to register a connection. Once it
  // has ended no worker can be added, so the swap below gets them all.
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  // The workers lock the mutex to record requests and to count themselves finished, so they too
  // are joined without it.
  for (std::thread &t : workers) t.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // Descriptors are closed after the threads that poll them have ended; a number closed earlier
  // could be reused for another file while still being polled.
  for (int fd : listeners_) ::close(fd);
  listeners_.clear();
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
  stop_pipe_[0] = stop_pipe_[1] = -1;
  running_ = false;
  changed_.notify_all();
}

std::string FakeService::Error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

int FakeService::Port(std::size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The -1 past the last bound port also ends the loop over ports in ApplyFakeScript.
  return index < bound_ports_.size() ? bound_ports_[index] : -1;
}

void FakeService::Enqueue(int port, FakeAction action) {
  std::lock_guard<std::mutex> lock(mutex_);
  queues_[port].push_back(std::move(action));
}

void FakeService::SetDefault(int port, FakeAction action) {
  std::lock_guard<std::mutex> lock(mutex_);
  port_defaults_[port] = std::move(action);
}

void FakeService::SetDefault(FakeAction action) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_action_ = std::move(action);
}

std::vector<FakeRequest> FakeService::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int FakeService::Connections(int port) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = connections_.find(port);
  return it == connections_.end() ? 0 : it->second;
}

bool FakeService::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns at once when enough requests are already recorded, so a request that arrives before
  // the call is not missed.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool FakeService::WaitForFinished(int port, int count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    auto it = finished_.find(port);
    return it != finished_.end() && it->second >= count;
  });
}

void FakeService::SetRecordHook(void (*hook)(const FakeRequest &, void *), void *context) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_hook_ = hook;
  record_context_ = context;
}

// A queued action is moved out under the lock and plays once, while a default is copied and can
// play again. Serve calls this before it reads the request, so an action must be queued before the
// client connects. Two connections open at once on a port take their actions in the order their
// threads get here.
FakeAction FakeService::NextAction(int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto queue = queues_.find(port);
  if (queue != queues_.end() && !queue->second.empty()) {
    FakeAction action = std::move(queue->second.front());
    queue->second.pop_front();
    return action;
  }
  auto fallback = port_defaults_.find(port);
  if (fallback != port_defaults_.end()) return fallback->second;
  return default_action_;
}

bool FakeService::WaitReadable(int fd, Clock::time_point until) const {
  for (;;) {
    const auto now = Clock::now();
    if (now >= until) return false;
    // Rounded up, because 0.4 ms cut down to 0 would make poll return at once and the loop spin
    // until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // The cap keeps the value within an int even for the endless deadline of kHold. When poll
    // times out after 60 seconds the loop simply computes the rest and waits again.
    const int r = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 60000)));
    if (r < 0 && errno == EINTR) continue;
    // A stop is tested before the data, so it wins when both are ready.
    if (r < 0 || fds[1].revents != 0) return false;
    // Any event counts, including a hangup or an error, which the recv that follows then reports.
    if (fds[0].revents != 0) return true;
  }
}

// True when the whole duration has passed, false as soon as the service stops. An interrupted poll
// goes round again with the time that is left.
bool FakeService::Sleep(std::chrono::milliseconds duration) const {
  pollfd p{stop_pipe_[0], POLLIN, 0};
  const auto until = Clock::now() + duration;
  for (;;) {
    const auto now = Clock::now();
    if (now >= until) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return false;  // stopping
  }
}

void FakeService::AcceptLoop() {
  std::vector<pollfd> fds;
  for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
  // The stop pipe goes last, so the indexes before it match bound_ports_ and the loop over
  // listeners can leave it out.
  fds.push_back({stop_pipe_[0], POLLIN, 0});
  for (;;) {
    for (pollfd &p : fds) p.revents = 0;
    const int r = ::poll(fds.data(), fds.size(), -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || fds.back().revents != 0) return;
    for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int port = bound_ports_[i];
      // Held until the end of this round, so the connection is counted and its thread stored
      // before that thread can get past the lock in NextAction.
      std::lock_guard<std::mutex> lock(mutex_);
      ++connections_[port];
      workers_.emplace_back(&FakeService::Serve, this, fd, port);
      changed_.notify_all();
    }
  }
}

// Plays one connection from start to end on its own thread, and owns fd, which it closes on the
// way out. The steps are: take the action, read and record the request, send the pieces, end the
// connection as told, count it as finished.
void FakeService::Serve(int fd, int port) {
  FakeAction action = NextAction(port);
  if (action.read_request) {
    std::string bytes;
    // One deadline covers the whole request, so a client that sends a byte now and then cannot
    // extend it.
    const auto until = Clock::now() + options_.request_wait;
    char chunk[4096];
    while (!EndsRequest(bytes) && bytes.size() < kRequestLimit && WaitReadable(fd, until)) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      // The peer's close or an error ends the reading, and what came so far is still recorded,
      // even when it is empty.
      if (n <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
    // Must come before bytes is moved into the request below.
    if (action.echo_request) action.pieces.push_back(bytes);
    FakeRequest request{port, std::move(bytes)};
    void (*hook)(const FakeRequest &, void *) = nullptr;
    void *context = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Stored as a copy, because the hook still needs request after the lock is released.
      requests_.push_back(request);
      hook = record_hook_;
      context = record_context_;
      changed_.notify_all();
    }
    // Called without the mutex, so a hook that uses the service's methods does not deadlock. Hooks
    // of different connections can run at the same time.
    if (hook != nullptr) hook(request, context);
  }

  bool alive = true;
  for (const std::string &piece : action.pieces) {
    // The delay also comes before the first piece: three pieces at 100 ms start no earlier than
    // about 100, 200 and 300 ms.
    if (action.delay.count() > 0 && !Sleep(action.delay)) {
      alive = false;
      break;
    }
    // alive stays true here, since the waits below end by themselves when the peer has gone or the
    // service stops.
    if (!SendAllBytes(fd, stop_pipe_[0], piece)) break;
  }

  char sink[4096];
  switch (action.end) {
    case FakeAction::End::kReset: {
      // Lingering switched on with a time of 0 makes close drop unsent data and send an RST
      // instead of a FIN.
      const linger abort_now{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_now, sizeof abort_now);
      break;
    }
    case FakeAction::End::kClose:
      // Half-close, then let the client close first, so unread bytes on our
      // side never turn the orderly close into a reset.
      ::shutdown(fd, SHUT_WR);
      if (alive) {
        const auto until = Clock::now() + kDrainWait;
        // What the client still sends is read and thrown away until it closes, the deadline passes
        // or the service stops.
        while (WaitReadable(fd, until) && ::recv(fd, sink, sizeof sink, 0) > 0) {
        }
      }
      break;
    case FakeAction::End::kHold:
      if (alive) {
        // There is no deadline: the client's close, a socket error or a stop ends the wait.
        const auto until = Clock::time_point::max();
        while (WaitReadable(fd, until) && ::recv(fd, sink, sizeof sink, 0) > 0) {
        }
      }
      break;
  }
  ::close(fd);
  // Counted after the close, so when WaitForFinished sees the number the socket is already closed.
  std::lock_guard<std::mutex> lock(mutex_);
  ++finished_[port];
  changed_.notify_all();
}

// ---- Scripts -----------------------------------------------------------------

bool DecodeFakeText(const std::string &text, std::string *out) {
  // On failure out keeps what was decoded up to the bad escape.
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out->push_back(text[i]);
      continue;
    }
    // Steps onto the character after the backslash; a backslash at the very end is refused.
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case 'r': out->push_back('\r'); break;
      case 'n': out->push_back('\n'); break;
      case 't': out->push_back('\t'); break;
      case '0': out->push_back('\0'); break;
      case 's': out->push_back(' '); break;
      case '\\': out->push_back('\\'); break;
      case '|': out->push_back('|'); break;
      case 'x': {
        // i is on the x, and this refuses an x with nothing behind it. With one character left,
        // substr gives a short string that the size test refuses, so \x4 fails while \x41 gives A.
        if (i + 2 >= text.size() + 1) return false;
        const std::string hex = text.substr(i + 1, 2);
        // Both digits are tested first because std::stoi would take a sign or a space, and would
        // throw on text that is no number.
        if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
          return false;
        }
        out->push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
        // Leaves i on the second digit; the loop's own step then moves past it.
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

namespace {

// One parsed line, kept until the whole script has been read.
struct ScriptLine {
  bool is_default = false;
  int port = -1;  // -1: every port
  FakeAction action;
};

bool ParseNumber(const std::string &text, long *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number. "80x" is refused because end stops at the x, and a negative
  // number by the last test.
  errno = 0;
  *value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && *value >= 0;
}

// Splits off the next word; rest keeps what follows the single space behind it.
std::string NextWord(std::string *rest) {
  const std::size_t start = rest->find_first_not_of(" \t");
  if (start == std::string::npos) {
    rest->clear();
    return {};
  }
  // One separator is dropped and the rest stays as it is, so text can begin with a space: "answer
  // hi" with two spaces leaves " hi".
  const std::size_t end = rest->find_first_of(" \t", start);
  std::string word = rest->substr(start, end == std::string::npos ? std::string::npos : end - start);
  *rest = end == std::string::npos ? std::string() : rest->substr(end + 1);
  return word;
}

// line is the function's own copy and gets shorter with each NextWord, so what remains after the
// action's words is its raw text.
bool ParseScriptLine(std::string line, ScriptLine *parsed, std::string *why) {
  std::string word = NextWord(&line);
  if (word == "default") {
    parsed->is_default = true;
    word = NextWord(&line);
  }
  long port = 0;
  if (word == "*") {
    parsed->port = -1;
  } else if (ParseNumber(word, &port) && port <= 65535) {
    parsed->port = static_cast<int>(port);
  } else {
    *why = "a port number or * expected, not \"" + word + "\"";
    return false;
  }
  const std::string kind = NextWord(&line);
  std::string text;
  long number = 0;
  if (kind == "answer") {
    // The comma expression stores the reason and then returns false; the other checks below use
    // the same form.
    if (!DecodeFakeText(line, &text)) return *why = "bad escape", false;
    parsed->action = FakeAction::Answer(text);
  } else if (kind == "pieces" || kind == "trickle") {
    if (!ParseNumber(NextWord(&line), &number)) return *why = "milliseconds expected", false;
    const auto ms = std::chrono::milliseconds(number);
    if (kind == "trickle") {
      if (!DecodeFakeText(line, &text)) return *why = "bad escape", false;
      parsed->action = FakeAction::Trickle(text, ms);
    } else {
      std::vector<std::string> pieces;
      std::string piece;
      // Runs one step past the end so that the last piece is stored too. The text a|b\|c gives the
      // pieces "a" and "b|c", and an empty text gives one empty piece.
      for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '|') {
          if (!DecodeFakeText(piece, &text)) return *why = "bad escape", false;
          pieces.push_back(text);
          piece.clear();
        } else {
          piece.push_back(line[i]);
          // A backslash is copied together with the character behind it, so an escaped | does not
          // split, and decoding is left until the piece is complete.
          if (line[i] == '\\' && i + 1 < line.size()) piece.push_back(line[++i]);
        }
      }
      parsed->action = FakeAction::Pieces(pieces, ms);
    }
  } else if (kind == "silence" || kind == "close") {
    parsed->action = kind == "silence" ? FakeAction::Silence() : FakeAction::CloseWithoutAnswer();
  } else if (kind == "reset") {
    if (!DecodeFakeText(line, &text)) return *why = "bad escape", false;
    parsed->action = FakeAction::Reset(text);
  } else if (kind == "echo") {
    if (!DecodeFakeText(line, &text)) return *why = "bad escape", false;
    parsed->action = FakeAction::Echo(text);
  } else if (kind == "large") {
    if (!ParseNumber(NextWord(&line), &number)) return *why = "a size expected", false;
    if (!DecodeFakeText(line, &text)) return *why = "bad escape", false;
    parsed->action = FakeAction::Large(static_cast<std::size_t>(number), text);
  } else {
    *why = "unknown action \"" + kind + "\"";
    return false;
  }
  return true;
}

}  // namespace

bool ApplyFakeScript(FakeService &service, const std::string &script, std::string *error) {
  // Lines are collected first and applied after the last one has parsed, which keeps a bad script
  // from changing the service.
  std::vector<ScriptLine> lines;
  std::istringstream in(script);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline splits at LF, so a script with CRLF line ends leaves a CR that would otherwise
    // become part of the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    ScriptLine parsed;
    std::string why;
    if (!ParseScriptLine(line.substr(first), &parsed, &why)) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    lines.push_back(std::move(parsed));
  }
  // Applied in script order, which is the order in which a port's queued actions play. Queued
  // lines for * go to bound ports, so the service must have started before such a script is
  // applied.
  for (const ScriptLine &l : lines) {
    if (l.is_default && l.port < 0) {
      service.SetDefault(l.action);
    } else if (l.is_default) {
      service.SetDefault(l.port, l.action);
    } else if (l.port >= 0) {
      service.Enqueue(l.port, l.action);
    } else {
      // Queued on every configured port.
      for (std::size_t i = 0; service.Port(i) >= 0; ++i) service.Enqueue(service.Port(i), l.action);
    }
  }
  return true;
}

// The length in the header lets the bytes contain line ends. Port 80 with the bytes GET gives
// "request 80 3", an LF, "GET" and an LF.
std::string FormatFakeRecord(const FakeRequest &request) {
  return "request " + std::to_string(request.port) + " " + std::to_string(request.bytes.size()) + "\n" + request.bytes +
         "\n";
}

// Empty content is valid and gives no requests. On failure the records read before the bad one
// stay in requests.
bool ParseFakeRecords(const std::string &content, std::vector<FakeRequest> *requests) {
  requests->clear();
  std::size_t at = 0;
  while (at < content.size()) {
    const std::size_t line_end = content.find('\n', at);
    if (line_end == std::string::npos) return false;
    std::istringstream header(content.substr(at, line_end - at));
    std::string word;
    FakeRequest request;
    std::size_t length = 0;
    if (!(header >> word >> request.port >> length) || word != "request") return false;
    at = line_end + 1;
    // Both the bytes and their closing LF must be there. For the 17 characters of a record
    // "request 80 3" with GET, at is 13, the LF is at 16 and the next record would begin at 17.
    if (content.size() < at + length + 1 || content[at + length] != '\n') return false;
    request.bytes = content.substr(at, length);
    at += length + 1;
    requests->push_back(std::move(request));
  }
  return true;
}
