/*
 * Serves its connections from one poll loop with non-blocking sockets. Listen has to succeed
 * before Run, which loops until stop_fd reports an event or poll fails. A connection goes from
 * reading through writing to draining, and a deadline limits each phase. OnReadable gathers bytes
 * until the head is complete, Answer turns the head into a response, and Respond starts sending
 * it.
 */
#include "tools/update-service/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/update-service/http_request.h"
#include "tools/update-service/http_response.h"
#include "tools/update-service/ipv4.h"
#include "tools/update-service/update_handler.h"

namespace {

// How long an answered peer may take to read the answer and close its end.
constexpr std::chrono::milliseconds kLinger{1000};

std::string ErrorBody(const std::string &detail) { return detail + "\n"; }

}  // namespace

Server::Server(const ServiceConfig &config, AddressStore &store, RequestLog &log, ServerSettings settings)
    : config_(config), store_(store), log_(log), settings_(std::move(settings)) {}

Server::~Server() {
  for (Connection &conn : connections_) Close(conn);
  for (int fd : listeners_) close(fd);
}

bool Server::Listen(std::string &error) {
  in_addr address{};
  if (inet_pton(AF_INET, settings_.listen_address.c_str(), &address) != 1) {
    error = "--listen: not an IPv4 address: " + settings_.listen_address;
    return false;
  }
  for (int port : settings_.ports) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = std::string("socket: ") + std::strerror(errno);
      return false;
    }
    // Recorded before bind, so the destructor closes the socket even if a later step fails.
    listeners_.push_back(fd);
    const int one = 1;
    // Lets a restarted service bind while connections of the previous run are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, 128) != 0) {
      error = "port " + std::to_string(port) + ": " + std::strerror(errno);
      return false;
    }
    // For port 0 the kernel picks a free port during bind, so the real number has to be asked for.
    // bound_ports_ follows the order of settings_.ports.
    socklen_t length = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &length);
    bound_ports_.push_back(ntohs(sa.sin_port));
  }
  return true;
}

void Server::Run(int stop_fd) {
  std::vector<pollfd> fds;
  while (true) {
    fds.clear();
    fds.push_back({stop_fd, POLLIN, 0});
    const bool accepting = static_cast<int>(connections_.size()) < settings_.max_connections;
    // At the connection limit the listeners stay in the list but ask for no events. That keeps the
    // indexes below fixed, and new peers wait in the kernel's queue.
    for (int fd : listeners_) fds.push_back({fd, static_cast<short>(accepting ? POLLIN : 0), 0});
    Clock::time_point nearest = Clock::time_point::max();
    for (const Connection &conn : connections_) {
      fds.push_back({conn.fd, static_cast<short>(conn.phase == Phase::kWriting ? POLLOUT : POLLIN), 0});
      nearest = std::min(nearest, conn.deadline);
    }
    int timeout_ms = -1;
    if (nearest != Clock::time_point::max()) {
      // Rounded up, because 0.4 ms rounded down to 0 would make poll return at once, over and
      // over, until the deadline. A deadline already passed is raised to 0, since a negative
      // timeout means waiting without end.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now());
      timeout_ms = static_cast<int>(std::max<long long>(0, left.count()));
    }
    if (poll(fds.data(), fds.size(), timeout_ms) < 0) {
      // A signal only starts the round again, with the timeout worked out anew.
      if (errno == EINTR) continue;
      log_.Write(std::string("poll failed: ") + std::strerror(errno));
      return;
    }
    if (fds[0].revents != 0) return;

    // Connections first: the indexes of fds match connections_ only until an accept.
    const std::size_t first_conn = 1 + listeners_.size();
    const std::size_t open = connections_.size();
    for (std::size_t i = 0; i < open; ++i) {
      // The handlers close a connection by setting its fd to -1 and leave the entry in place, so
      // this reference and the indexes hold until erase_if below.
      Connection &conn = connections_[i];
      const short events = fds[first_conn + i].revents;
      if (events == 0) continue;
      if (conn.phase == Phase::kWriting) {
        if ((events & (POLLOUT | POLLERR | POLLHUP)) != 0) OnWritable(conn);
      } else {
        // Errors and hang-ups come here too; recv then reports them, and the connection is closed.
        OnReadable(conn);
      }
    }
    const Clock::time_point now = Clock::now();
    for (Connection &conn : connections_) {
      // Entries closed in the loop above are still in the list, hence the fd test.
      if (conn.fd >= 0 && conn.deadline <= now) OnDeadline(conn);
    }
    std::erase_if(connections_, [](const Connection &conn) { return conn.fd < 0; });
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
      if ((fds[1 + i].revents & POLLIN) != 0) Accept(listeners_[i]);
    }
  }
}

void Server::Accept(int listener) {
  // Takes several waiting peers in one go, and checks the limit again before each, as one round of
  // poll can announce more peers than there are places.
  while (static_cast<int>(connections_.size()) < settings_.max_connections) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = accept4(listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN, or a peer that left before we took it
    Connection conn;
    conn.fd = fd;
    conn.peer = ntohl(peer.sin_addr.s_addr);
    conn.peer_port = ntohs(peer.sin_port);
    // Set once and not moved when bytes arrive, so a peer that sends one byte at a time gains no
    // extra time for its request.
    conn.deadline = Clock::now() + settings_.read_timeout;
    connections_.push_back(std::move(conn));
  }
}

void Server::OnReadable(Connection &conn) {
  char chunk[4096];
  // One read per round is enough: poll reports the socket again while data is left, and the other
  // connections get their turn.
  const ssize_t got = recv(conn.fd, chunk, sizeof chunk, 0);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (conn.phase == Phase::kDraining) {
    // Late bytes are thrown away while draining; only the peer's close or an error ends the phase
    // before its deadline.
    if (got <= 0) Close(conn);
    return;
  }
  if (got <= 0) {
    if (!conn.in.empty()) log_.Write(PeerText(conn) + " closed before its request was complete");
    Close(conn);
    return;
  }
  conn.in.append(chunk, static_cast<std::size_t>(got));
  // The search covers the first 8192 bytes only. If 8000 bytes are held and 4096 more arrive with
  // the end at 8300, the result is 0 and the answer is 431.
  const std::size_t end = FindRequestEnd(std::string_view(conn.in).substr(0, kMaxRequestHead));
  if (end > 0) {
    // Bytes behind the head are not looked at, and Respond discards them.
    Respond(conn, Answer(conn, conn.in.substr(0, end)));
  } else if (conn.in.size() >= kMaxRequestHead) {
    log_.Write(PeerText(conn) + " -> 431 (request longer than " + std::to_string(kMaxRequestHead) + " bytes)");
    Respond(conn, HttpResponse(431, ErrorBody("request too long")));
  }
}

// Sends at once instead of waiting for the next poll, as most sockets have room for a short
// answer. The connection may therefore be draining or closed on return.
void Server::Respond(Connection &conn, std::string response) {
  conn.in.clear();
  conn.out = std::move(response);
  conn.sent = 0;
  conn.phase = Phase::kWriting;
  conn.deadline = Clock::now() + settings_.read_timeout;
  OnWritable(conn);
}

void Server::OnWritable(Connection &conn) {
  while (conn.sent < conn.out.size()) {
    // send may take only part of the text, so sent remembers the position for the next call.
    // MSG_NOSIGNAL turns a write to a vanished peer into an error instead of a SIGPIPE that would
    // end the process.
    const ssize_t put =
        send(conn.fd, conn.out.data() + conn.sent, conn.out.size() - conn.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (put <= 0) {
      Close(conn);
      return;
    }
    conn.sent += static_cast<std::size_t>(put);
  }
  // Half-close and wait for the peer to close: closing with unread request
  // bytes would reset the connection and could destroy the answer in flight.
  shutdown(conn.fd, SHUT_WR);
  conn.phase = Phase::kDraining;
  conn.deadline = Clock::now() + kLinger;
}

// Only a reading peer gets an answer, for which Respond sets a new deadline. With a read_timeout
// of 5 s, a connection thus ends after about 5 + 5 + 1 = 11 s at the latest.
void Server::OnDeadline(Connection &conn) {
  if (conn.phase == Phase::kReading) {
    log_.Write(PeerText(conn) + " -> 408 (request not complete in time)");
    Respond(conn, HttpResponse(408, ErrorBody("request not complete in time")));
  } else {
    Close(conn);
  }
}

// May be called twice, as the second call finds -1. Without that mark the destructor could close a
// number the system has since given to another file.
void Server::Close(Connection &conn) {
  if (conn.fd >= 0) close(conn.fd);
  conn.fd = -1;
}

std::string Server::PeerText(const Connection &conn) const {
  return FormatIpv4(conn.peer) + ":" + std::to_string(conn.peer_port);
}

// Checks syntax, method, path, query and credentials in that order, and writes one log line on
// each way out. HandleUpdate is reached only by a well-formed GET for /update.php.
std::string Server::Answer(const Connection &conn, const std::string &head) {
  std::string error;
  const auto request = ParseRequest(head, error);
  if (!request) {
    log_.Write(PeerText(conn) + " -> 400 (" + error + ")");
    return HttpResponse(400, ErrorBody("bad request: " + error));
  }
  const std::string agent = request->Header("user-agent");
  std::string line = PeerText(conn) + " " + request->method + " " + QuoteForLog(request->path);
  if (request->method != "GET") {
    log_.Write(line + " -> 405");
    return HttpResponse(405, ErrorBody("only GET is served"));
  }

  if (request->path == "/ip.php") {
    const std::string address = FormatIpv4(conn.peer);
    log_.Write(line + " agent=" + QuoteForLog(agent) + " -> 200 " + address);
    // The body is the bare address without a line end, unlike the other answers.
    return HttpResponse(200, address);
  }
  if (request->path != "/update.php") {
    log_.Write(line + " -> 404");
    return HttpResponse(404, ErrorBody("not found"));
  }

  UpdateInput input;
  const auto query = ParseQuery(request->query, error);
  if (!query) {
    log_.Write(line + " -> 400 (" + error + ")");
    return HttpResponse(400, ErrorBody("bad request: " + error));
  }
  input.query = *query;
  // An empty Authorization header counts as none, whereas one that cannot be decoded is refused.
  if (const std::string auth = request->Header("authorization"); !auth.empty()) {
    input.basic_auth = DecodeBasicAuth(auth);
    if (!input.basic_auth) {
      log_.Write(line + " -> 400 (malformed Authorization header)");
      return HttpResponse(400, ErrorBody("bad request: malformed Authorization header"));
    }
  }
  input.agent = agent;
  input.caller = conn.peer;

  const UpdateOutcome outcome = HandleUpdate(config_, store_, input);
  // The password is never logged, not even in part: only whether one came.
  const bool has_pass = input.query.count("pass") != 0 || input.basic_auth.has_value();
  line += " user=" + QuoteForLog(outcome.user) + " pass=" + (has_pass ? "***" : "(none)");
  // Only the label depends on the query; the name itself comes from the outcome.
  if (input.query.count("groupname") != 0) {
    line += " group=" + QuoteForLog(outcome.name);
  } else {
    line += " host=" + QuoteForLog(outcome.name);
  }
  line += " ip=" + (outcome.address.empty() ? std::string("-") : outcome.address);
  line += " agent=" + QuoteForLog(agent);
  if (outcome.http_code != 200) {
    log_.Write(line + " -> " + std::to_string(outcome.http_code) + " (" + outcome.detail + ")");
    return HttpResponse(outcome.http_code, ErrorBody(outcome.detail));
  }
  log_.Write(line + " -> status=" + std::to_string(outcome.status) + " (" + outcome.detail + ")");
  // Code 200 says only that the request was processed. The result is the number in the first line
  // of the body, and the second line explains it.
  return HttpResponse(200, "status=" + std::to_string(outcome.status) + "\n" + outcome.detail + "\n");
}
