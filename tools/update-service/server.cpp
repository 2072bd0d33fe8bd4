// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tools/update-service/dyndns_handler.h"
#include "tools/update-service/http_request.h"
#include "tools/update-service/http_response.h"
#include "tools/update-service/ipv4.h"
#include "tools/update-service/update_handler.h"

namespace {

// How long an answered peer may take to read the answer and close its end.
constexpr std::chrono::milliseconds kLinger{1000};

std::string ErrorBody(const std::string &detail) { return detail + "\n"; }

/// " read=SECONDS.NANOSECONDS", now on the realtime clock, which a client's
/// start stamp (a shell's EPOCHREALTIME, say) can be set against.
std::string ReadTimeNow() {
  // The nanoseconds are padded to nine digits because they are a decimal fraction: 12 s and
  // 5000000 ns give " read=12.005000000", where an unpadded number would read as 12.5 s. The
  // leading space lets callers append the text straight after the peer, and an empty read_time
  // then leaves no gap.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char text[48];
  std::snprintf(text, sizeof text, " read=%lld.%09ld", static_cast<long long>(now.tv_sec), now.tv_nsec);
  return text;
}

}  // namespace

// Opens nothing yet; the sockets come with Listen. config, store and log are kept as references
// and settings.tls as a bare pointer, so all four must outlive the Server.
Server::Server(const ServiceConfig &config, AddressStore &store, RequestLog &log, ServerSettings settings)
    : config_(config), store_(store), log_(log), settings_(std::move(settings)) {}

// Connection and Listener release nothing on their own, which lets the vectors move and erase them
// freely. Whatever is still open at the end therefore has to be released here by hand; connections
// still in progress are cut off without an answer.
Server::~Server() {
  for (Connection &conn : connections_) Close(conn);
  for (const Listener &listener : listeners_) close(listener.fd);
}

namespace {

// An address to listen on, IPv4 or IPv6.
struct ListenAddress {
  // Large enough for either family. Zero-initialised, so the port is 0 until SetPort fills it in,
  // and a bind before that lets the system choose a port.
  sockaddr_storage sa{};
  socklen_t length = 0;
};

// Tries IPv4 first, then IPv6, and takes numeric addresses only: a name such as "localhost" gives
// nullopt. The family is set only after a successful parse, and SetPort and BindPort rely on it.
std::optional<ListenAddress> ParseListenAddress(const std::string &text) {
  ListenAddress out;
  auto *v4 = reinterpret_cast<sockaddr_in *>(&out.sa);
  auto *v6 = reinterpret_cast<sockaddr_in6 *>(&out.sa);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    out.length = sizeof *v4;
    return out;
  }
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    out.length = sizeof *v6;
    return out;
  }
  return std::nullopt;
}

// Needs an address from ParseListenAddress, since anything that is not AF_INET is written as an
// IPv6 address.
void SetPort(ListenAddress &address, int port) {
  const auto net_port = htons(static_cast<std::uint16_t>(port));
  if (address.sa.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in *>(&address.sa)->sin_port = net_port;
  } else {
    reinterpret_cast<sockaddr_in6 *>(&address.sa)->sin6_port = net_port;
  }
}

// The port a bound socket got.
int BoundPortOf(int fd) {
  // Works for both families, so BindPort can learn which port the system chose when it asked for
  // port 0.
  sockaddr_storage sa{};
  socklen_t length = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &length);
  if (sa.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6 *>(&sa)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in *>(&sa)->sin_port);
}

// The decoded query and the Basic credentials of a request; false, with
// error filled, when either is malformed.
bool ReadQueryAndAuth(const HttpRequest &request, QueryValues &query,
                      std::optional<std::pair<std::string, std::string>> &basic_auth, std::string &error) {
  // On false, query may already be filled, so callers answer 400 and use none of the output. A
  // request without an Authorization header is no error: basic_auth then stays empty and the
  // handlers decide what that means.
  auto parsed = ParseQuery(request.query, error);
  if (!parsed) return false;
  query = std::move(*parsed);
  if (const std::string auth = request.Header("authorization"); !auth.empty()) {
    basic_auth = DecodeBasicAuth(auth);
    if (!basic_auth) {
      error = "malformed Authorization header";
      return false;
    }
  }
  return true;
}

// The bytes of a check-ip page as the well-known ones write it.
std::string CheckIpPage(const std::string &address) {
  // address is text that inet_ntop wrote, so it holds no characters that HTML would need escaped.
  return "<html><head><title>Current IP Check</title></head><body>Current IP Address: " + address +
         "</body></html>\r\n";
}

}  // namespace

// Settles the addresses first, then binds port by port. All addresses must be known before the
// first BindPort, because each port is opened on every one of them. On false, sockets of ports
// bound earlier stay in listeners_ until the destructor closes them.
bool Server::Listen(std::string &error) {
  // Only the built-in defaults may be skipped when the machine lacks them. An address that was
  // asked for by name is kept here, and if it cannot be bound, BindPort makes Listen fail.
  const bool defaulted = settings_.listen_addresses.empty();
  const std::vector<std::string> &wanted = defaulted ? kDefaultListenAddresses : settings_.listen_addresses;
  for (const std::string &text : wanted) {
    const auto address = ParseListenAddress(text);
    if (!address) {
      error = "--listen: not an IPv4 or IPv6 address: " + text;
      return false;
    }
    if (defaulted && address->sa.ss_family == AF_INET6) {
      // The default ::1 only where the machine has it.
      const int probe = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ListenAddress any_port = *address;
      // Binding port 0 tests the address alone, without colliding with a port in use. socket() can
      // succeed where ::1 itself is missing, so creating the socket would not be proof enough.
      const bool usable = probe >= 0 && bind(probe, reinterpret_cast<sockaddr *>(&any_port.sa), any_port.length) == 0;
      // Saved before close(), which may overwrite errno.
      const int why = errno;
      if (probe >= 0) close(probe);
      if (!usable) {
        log_.Write("not listening on " + text + ": " + std::strerror(why));
        continue;
      }
    }
    bound_addresses_.push_back(text);
  }
  if (bound_addresses_.empty()) {
    error = "no address to listen on";
    return false;
  }
  if (!settings_.tls_ports.empty() && (settings_.tls == nullptr || !settings_.tls->loaded())) {
    error = "HTTPS ports without a certificate";
    return false;
  }
  // Plain ports go first, which gives BoundPorts its promised order.
  for (const bool tls : {false, true}) {
    for (int port : tls ? settings_.tls_ports : settings_.ports) {
      // A free port chosen on the first address may be taken on another: choose again.
      int bound = -1;
      bool in_use = false;
      for (int attempt = 0; attempt < 20 && bound < 0; ++attempt) {
        bound = BindPort(port, tls, in_use, error);
        if (bound < 0 && !(port == 0 && in_use)) return false;
      }
      if (bound < 0) return false;
      bound_ports_.push_back(bound);
    }
  }
  return true;
}

// All or nothing: the sockets gather in fds and move to listeners_ only when every address is
// bound, so a failure closes them all and Run never sees a port that is open on just some
// addresses.
int Server::BindPort(int port, bool tls, bool &in_use, std::string &error) {
  std::vector<int> fds;
  int chosen = port;
  for (const std::string &text : bound_addresses_) {
    // Dereferenced without a check because Listen puts only texts that parsed into
    // bound_addresses_.
    ListenAddress address = *ParseListenAddress(text);
    // Accept calls accept4 until it has nothing left to take; on a blocking socket that last call
    // would stop the only thread.
    const int fd = socket(address.sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = std::string("socket: ") + std::strerror(errno);
      for (int open : fds) close(open);
      return -1;
    }
    fds.push_back(fd);
    const int one = 1;
    // Lets a restarted service bind its port again while old connections of it are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The IPv4 address of the same port is a socket of its own.
    if (address.sa.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    SetPort(address, chosen);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address.sa), address.length) != 0 || listen(fd, 128) != 0) {
      // errno is read before the close() calls below can change it.
      in_use = errno == EADDRINUSE;
      error = "port " + std::to_string(chosen) + " on " + text + ": " + std::strerror(errno);
      for (int open : fds) close(open);
      return -1;
    }
    // With port 0 the first address gets a number from the system and the remaining addresses are
    // then asked for that same number. With a fixed port this changes nothing.
    chosen = BoundPortOf(fd);
  }
  for (int fd : fds) listeners_.push_back({fd, tls});
  return chosen;
}

// Each round builds the poll set afresh, waits for an event or the nearest deadline, then handles
// connections, deadlines, removals and new peers in that order. The set holds stop_fd at index 0,
// the listeners from 1, and the connections after them: with two listeners, connections_[0] is at
// fds[3]. Handlers mark a connection as closed but leave it in the vector, so these indexes hold
// for the whole round.
void Server::Run(int stop_fd) {
  std::vector<pollfd> fds;
  while (true) {
    fds.clear();
    fds.push_back({stop_fd, POLLIN, 0});
    // At the limit the listeners stay in the set, to keep the indexes, but ask for no events.
    // Waiting peers then queue in the kernel until a connection ends, and poll does not wake for
    // them over and over.
    const bool accepting = static_cast<int>(connections_.size()) < settings_.max_connections;
    for (const Listener &listener : listeners_) {
      fds.push_back({listener.fd, static_cast<short>(accepting ? POLLIN : 0), 0});
    }
    Clock::time_point nearest = Clock::time_point::max();
    for (const Connection &conn : connections_) {
      fds.push_back({conn.fd, WantedEvents(conn), 0});
      nearest = std::min(nearest, conn.deadline);
    }
    // With no connection there is no deadline, and poll waits without limit.
    int timeout_ms = -1;
    if (nearest != Clock::time_point::max()) {
      // Rounded up so poll does not return just before the deadline: 0.4 ms left becomes 1 ms,
      // where rounding down would give 0 and spin until the time has passed. A deadline already
      // behind gives a negative value, which is raised to 0 because poll takes a negative timeout
      // as endless.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now());
      timeout_ms = static_cast<int>(std::max<long long>(0, left.count()));
    }
    if (poll(fds.data(), fds.size(), timeout_ms) < 0) {
      if (errno == EINTR) continue;
      log_.Write(std::string("poll failed: ") + std::strerror(errno));
      return;
    }
    // Any event on stop_fd ends the loop, an error or hang-up included. Open connections are left
    // to the destructor.
    if (fds[0].revents != 0) return;

    // Connections first: the indexes of fds match connections_ only until an accept.
    const std::size_t first_conn = 1 + listeners_.size();
    const std::size_t open = connections_.size();
    for (std::size_t i = 0; i < open; ++i) {
      const short events = fds[first_conn + i].revents;
      if (events != 0) OnEvents(connections_[i], events);
    }
    const Clock::time_point now = Clock::now();
    for (Connection &conn : connections_) {
      // A connection closed by an event in this round still sits in the vector with fd -1 and must
      // not be handled again. One that was just answered has a new deadline and passes.
      if (conn.fd >= 0 && conn.deadline <= now) OnDeadline(conn);
    }
    // Removal waits until both loops are done with the indexes, and comes before Accept so that
    // the freed places can be used in the same round.
    std::erase_if(connections_, [](const Connection &conn) { return conn.fd < 0; });
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
      if ((fds[1 + i].revents & POLLIN) != 0) Accept(listeners_[i]);
    }
  }
}

// A TLS handshake or goodbye may need either direction, whichever phase it is in, so the last
// step's result decides. Asking for the wrong one would leave the connection waiting for its
// deadline.
short Server::WantedEvents(const Connection &conn) const {
  switch (conn.phase) {
    case Phase::kHandshake:
    case Phase::kClosingTls: return conn.tls_wants_write ? POLLOUT : POLLIN;
    case Phase::kWriting: return POLLOUT;
    case Phase::kReading:
    case Phase::kDraining: return POLLIN;
  }
  return POLLIN;
}

void Server::OnEvents(Connection &conn, short events) {
  switch (conn.phase) {
    case Phase::kHandshake: Handshake(conn); break;
    case Phase::kClosingTls: SayGoodbye(conn); break;
    case Phase::kWriting:
      // Errors and hang-ups are passed on too: the next send then fails and closes the connection,
      // where ignoring them would make poll return at once again and again.
      if ((events & (POLLOUT | POLLERR | POLLHUP)) != 0) OnWritable(conn);
      break;
    case Phase::kReading:
    case Phase::kDraining: OnReadable(conn); break;
  }
}

// Takes waiting peers until none is left or the limit is reached. The deadline set here covers the
// TLS handshake and the reading of the request together: with the default 5 s, a handshake of 2 s
// leaves 3 s for the request.
void Server::Accept(const Listener &listener) {
  while (static_cast<int>(connections_.size()) < settings_.max_connections) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // The flags are given again because on Linux an accepted socket does not inherit O_NONBLOCK
    // from its listener.
    const int fd = accept4(listener.fd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN, or a peer that left before we took it
    Connection conn;
    conn.fd = fd;
    char text[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET6) {
      const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&peer);
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      conn.peer_port = ntohs(v6->sin6_port);
    } else {
      const auto *v4 = reinterpret_cast<const sockaddr_in *>(&peer);
      // Set for IPv4 peers only. An empty peer_v4 is how PeerText and AnswerDyndns recognise an
      // IPv6 peer.
      conn.peer_v4 = ntohl(v4->sin_addr.s_addr);
      inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      conn.peer_port = ntohs(v4->sin_port);
    }
    conn.peer_address = text;
    conn.deadline = Clock::now() + settings_.read_timeout;
    if (listener.tls) {
      std::string error;
      conn.tls = settings_.tls->NewSession(fd, error);
      if (conn.tls == nullptr) {
        log_.Write(PeerText(conn) + " " + error);
        // conn is not in connections_ yet, so nothing else would close this descriptor.
        close(fd);
        continue;
      }
      conn.phase = Phase::kHandshake;
    }
    connections_.push_back(std::move(conn));
  }
}

// Called again on each event until GnuTLS reports an end; in between, tls_wants_write tells
// WantedEvents what to wait for. The deadline from Accept is not renewed.
void Server::Handshake(Connection &conn) {
  const int result = gnutls_handshake(conn.tls);
  const TlsStep step = TlsStepOf(conn.tls, result);
  switch (step) {
    case TlsStep::kDone:
      conn.phase = Phase::kReading;
      // The request may have come with the handshake's last flight.
      if (gnutls_record_check_pending(conn.tls) > 0) OnReadable(conn);
      return;
    case TlsStep::kWantRead:
    case TlsStep::kWantWrite: conn.tls_wants_write = step == TlsStep::kWantWrite; return;
    case TlsStep::kFailed:
      log_.Write(PeerText(conn) + " TLS handshake failed: " + gnutls_strerror(result));
      Close(conn);
      return;
  }
}

// Serves two phases. While reading, it collects bytes in conn.in until the head is whole, too long
// or cut off, and the first two lead to Respond. While draining, it throws bytes away until the
// peer closes.
void Server::OnReadable(Connection &conn) {
  char chunk[4096];
  // TLS keeps decrypted bytes the socket no longer shows: read them all.
  do {
    ssize_t got = 0;
    // A draining TLS connection is read with plain recv: its bytes are only discarded, so they
    // need no decrypting.
    if (conn.tls != nullptr && conn.phase == Phase::kReading) {
      got = gnutls_record_recv(conn.tls, chunk, sizeof chunk);
      if (got == GNUTLS_E_AGAIN || got == GNUTLS_E_INTERRUPTED) return;
      if (got < 0) {
        // A peer that leaves without having sent a byte of a request is closed without a log line.
        if (!conn.in.empty()) log_.Write(PeerText(conn) + " TLS failed: " + gnutls_strerror(static_cast<int>(got)));
        Close(conn);
        return;
      }
    } else {
      got = recv(conn.fd, chunk, sizeof chunk, 0);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    }
    if (conn.phase == Phase::kDraining) {
      if (got <= 0) Close(conn);
      // One chunk per event is enough, as poll reports the socket again while bytes remain. The
      // deadline is not moved, so a peer that keeps sending cannot prolong the draining.
      return;
    }
    if (got <= 0) {
      if (!conn.in.empty()) log_.Write(PeerText(conn) + " closed before its request was complete");
      Close(conn);
      return;
    }
    conn.in.append(chunk, static_cast<std::size_t>(got));
    // The whole buffer is searched each time, since the end of the head may be split between two
    // chunks. Only the first kMaxRequestHead bytes count, so a head that ends beyond them gets 431
    // even if its last chunk brought the end along.
    const std::size_t end = FindRequestEnd(std::string_view(conn.in).substr(0, kMaxRequestHead));
    if (end > 0) {
      // Taken before Answer, so the stamp does not include the time spent on handling the request.
      if (settings_.log_read_time) conn.read_time = ReadTimeNow();
      // Bytes after the head are dropped, as a connection carries one request. Answer gets a copy
      // of the head, and Respond then empties conn.in.
      Respond(conn, Answer(conn, conn.in.substr(0, end)));
      return;
    }
    if (conn.in.size() >= kMaxRequestHead) {
      log_.Write(PeerText(conn) + " -> 431 (request longer than " + std::to_string(kMaxRequestHead) + " bytes)");
      Respond(conn, HttpResponse(431, ErrorBody("request too long")));
      return;
    }
  } while (conn.tls != nullptr && gnutls_record_check_pending(conn.tls) > 0);
}

// Switches the connection to writing, with a fresh read_timeout for the answer, and tries to send
// at once, since a short answer often fits the socket buffer without another poll. The connection
// may already be draining or closed on return, so callers must not go on reading from it.
void Server::Respond(Connection &conn, std::string response) {
  conn.in.clear();
  conn.out = std::move(response);
  conn.sent = 0;
  conn.phase = Phase::kWriting;
  conn.deadline = Clock::now() + settings_.read_timeout;
  OnWritable(conn);
}

// Sends from conn.sent onwards and returns when the socket is full; the next POLLOUT resumes
// there. Once everything is out, a TLS connection says goodbye first and a plain one goes straight
// to draining.
void Server::OnWritable(Connection &conn) {
  while (conn.sent < conn.out.size()) {
    ssize_t put = 0;
    if (conn.tls != nullptr) {
      // After GNUTLS_E_AGAIN the same bytes are offered again, as GnuTLS asks.
      put = gnutls_record_send(conn.tls, conn.out.data() + conn.sent, conn.out.size() - conn.sent);
      if (put == GNUTLS_E_AGAIN || put == GNUTLS_E_INTERRUPTED) return;
    } else {
      // MSG_NOSIGNAL turns a write to a peer that has gone into an error return; otherwise SIGPIPE
      // would by default end the whole process.
      put = send(conn.fd, conn.out.data() + conn.sent, conn.out.size() - conn.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    }
    if (put <= 0) {
      Close(conn);
      return;
    }
    conn.sent += static_cast<std::size_t>(put);
  }
  if (conn.tls != nullptr) {
    conn.phase = Phase::kClosingTls;
    SayGoodbye(conn);
    return;
  }
  // Half-close and wait for the peer to close: closing with unread request
  // bytes would reset the connection and could destroy the answer in flight.
  shutdown(conn.fd, SHUT_WR);
  conn.phase = Phase::kDraining;
  conn.deadline = Clock::now() + kLinger;
}

// Sends the TLS close notice without waiting for the peer's own. If that fails the connection
// still goes on to draining, because the answer has already been handed over. Until then the
// deadline set by Respond applies.
void Server::SayGoodbye(Connection &conn) {
  const int result = gnutls_bye(conn.tls, GNUTLS_SHUT_WR);
  const TlsStep step = TlsStepOf(conn.tls, result);
  if (step == TlsStep::kWantRead || step == TlsStep::kWantWrite) {
    conn.tls_wants_write = step == TlsStep::kWantWrite;
    return;
  }
  shutdown(conn.fd, SHUT_WR);
  conn.phase = Phase::kDraining;
  conn.deadline = Clock::now() + kLinger;
}

// Only a peer still sending its request gets an answer, 408; in the other phases time is up and
// the connection closes. Respond sets a new deadline, so the 408 cannot hang either. With the
// default settings the deadlines add up to 5 s reading, 5 s writing and 1 s draining, 11 s in all.
void Server::OnDeadline(Connection &conn) {
  if (conn.phase == Phase::kReading) {
    log_.Write(PeerText(conn) + " -> 408 (request not complete in time)");
    Respond(conn, HttpResponse(408, ErrorBody("request not complete in time")));
  } else {
    if (conn.phase == Phase::kHandshake) log_.Write(PeerText(conn) + " TLS handshake not complete in time");
    Close(conn);
  }
}

// May be called twice, as both handles are reset. The entry stays in connections_ with fd -1 until
// Run erases it, so handlers can close a connection while Run is walking the vector.
void Server::Close(Connection &conn) {
  if (conn.tls != nullptr) gnutls_deinit(conn.tls);
  conn.tls = nullptr;
  if (conn.fd >= 0) close(conn.fd);
  conn.fd = -1;
}

std::string Server::PeerText(const Connection &conn) const {
  if (!conn.peer_v4) return "[" + conn.peer_address + "]:" + std::to_string(conn.peer_port);
  return conn.peer_address + ":" + std::to_string(conn.peer_port);
}

// Checks the method before the path, so a POST to an unknown path gets 405, not 404. Each way out
// writes one log line, and texts from the peer enter it through QuoteForLog. The two address pages
// do not look at the query or the credentials.
std::string Server::Answer(const Connection &conn, const std::string &head) {
  std::string error;
  const auto request = ParseRequest(head, error);
  if (!request) {
    log_.Write(PeerText(conn) + conn.read_time + " -> 400 (" + error + ")");
    return HttpResponse(400, ErrorBody("bad request: " + error));
  }
  const std::string agent = request->Header("user-agent");
  std::string line = PeerText(conn) + conn.read_time + " " + request->method + " " + QuoteForLog(request->path);
  if (request->method != "GET") {
    log_.Write(line + " -> 405");
    return HttpResponse(405, ErrorBody("only GET is served"));
  }

  if (request->path == "/ip.php") {
    log_.Write(line + " agent=" + QuoteForLog(agent) + " -> 200 " + conn.peer_address);
    return HttpResponse(200, conn.peer_address);
  }
  if (request->path == "/checkip") {
    log_.Write(line + " agent=" + QuoteForLog(agent) + " -> 200 " + conn.peer_address);
    return HttpResponse(200, CheckIpPage(conn.peer_address));
  }
  if (request->path == "/nic/update") return AnswerDyndns(conn, *request, line);
  if (request->path != "/update.php") {
    log_.Write(line + " -> 404");
    return HttpResponse(404, ErrorBody("not found"));
  }

  UpdateInput input;
  if (!ReadQueryAndAuth(*request, input.query, input.basic_auth, error)) {
    log_.Write(line + " -> 400 (" + error + ")");
    return HttpResponse(400, ErrorBody("bad request: " + error));
  }
  input.agent = agent;
  // Empty for an IPv6 peer.
  input.caller = conn.peer_v4;

  const UpdateOutcome outcome = HandleUpdate(config_, store_, input);
  // The password is never logged, not even in part: only whether one came.
  const bool has_pass = input.query.count("pass") != 0 || input.basic_auth.has_value();
  line += " user=" + QuoteForLog(outcome.user) + " pass=" + (has_pass ? "***" : "(none)");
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
  // HTTP 200 alone does not tell the client how the update went: the status number in the first
  // line of the body does, with the detail on the second line.
  return HttpResponse(200, "status=" + std::to_string(outcome.status) + "\n" + outcome.detail + "\n");
}

// Takes line by value and goes on building it, so the method and path that Answer wrote stay in
// front. The Host header and the query keys are logged as well, to show how a client was set up.
std::string Server::AnswerDyndns(const Connection &conn, const HttpRequest &request, std::string line) {
  std::string error;
  const std::string agent = request.Header("user-agent");
  line += " Host=" + QuoteForLog(request.Header("host"));
  DyndnsInput input;
  if (!ReadQueryAndAuth(request, input.query, input.basic_auth, error)) {
    log_.Write(line + " -> 400 (" + error + ")");
    return HttpResponse(400, ErrorBody("bad request: " + error));
  }
  // The query's keys show what the client put into its URL; their values may be secret.
  std::string keys;
  // Keys are joined with commas, as in "hostname,myip".
  for (const auto &[key, value] : input.query) keys += (keys.empty() ? "" : ",") + key;
  line += " keys=" + QuoteForLog(keys);
  input.agent = agent;
  input.caller = conn.peer_address;
  // caller is text here and may be of either family, so the handler is told which one it is.
  input.caller_is_v6 = !conn.peer_v4.has_value();

  const DyndnsOutcome outcome = HandleDyndnsUpdate(config_, store_, input);
  // The password is never logged, not even in part: only whether one came.
  line += " user=" + QuoteForLog(outcome.user) + " pass=" + (input.basic_auth ? "***" : "(none)");
  line += " hostname=" + QuoteForLog(outcome.names);
  line += " myip=" + (outcome.addresses.empty() ? std::string("-") : outcome.addresses);
  line += " agent=" + QuoteForLog(agent);
  if (outcome.http_code != 200) {
    log_.Write(line + " -> " + std::to_string(outcome.http_code) + " (" + outcome.detail + ")");
    return HttpResponse(outcome.http_code, ErrorBody(outcome.detail));
  }
  std::string body;
  for (const std::string &answer : outcome.lines) body += answer + "\n";
  std::string answers;
  // The client gets one answer per line; the log joins them with ";" so that the request stays on
  // a single log line.
  for (const std::string &answer : outcome.lines) answers += (answers.empty() ? "" : ";") + answer;
  log_.Write(line + " -> " + QuoteForLog(answers) + (outcome.detail.empty() ? "" : " (" + outcome.detail + ")"));
  return HttpResponse(200, body);
}
