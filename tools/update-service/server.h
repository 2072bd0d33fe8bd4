// SPDX-License-Identifier: GPL-2.0-or-later
// The poll loop: listening sockets (IPv4 and IPv6, plain and HTTPS), one
// request per connection, bounded request size and a deadline per connection
// (the TLS handshake included) so no peer can hold the service.
// Single-threaded: every call is made from the thread that runs Run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/update-service/address_store.h"
#include "tools/update-service/http_request.h"
#include "tools/update-service/request_log.h"
#include "tools/update-service/service_config.h"
#include "tools/update-service/tls_server.h"

/// The addresses listened on when none is given: an address of them that the
/// machine lacks (::1 with IPv6 off) is left out with a log line.
inline const std::vector<std::string> kDefaultListenAddresses = {"127.0.0.1", "::1"};

struct ServerSettings {
  std::vector<std::string> listen_addresses;  // empty: kDefaultListenAddresses
  std::vector<int> ports;
  std::vector<int> tls_ports;  // HTTPS; needs tls
  const TlsCredentials *tls = nullptr;
  std::chrono::milliseconds read_timeout{5000};
  int max_connections = 64;
  bool log_read_time = false;  // each request's log line gets read=<realtime of its head read whole>
};

class Server {
 public:
  Server(const ServiceConfig &config, AddressStore &store, RequestLog &log, ServerSettings settings);
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;
  ~Server();

  /// Binds and listens on every port, each on every address (a port 0 gets
  /// the same free port on all of them). False, with error filled, when one fails.
  bool Listen(std::string &error);

  /// The ports bound, in the order asked, plain ones first, then the HTTPS
  /// ones (0 replaced by the port chosen).
  const std::vector<int> &BoundPorts() const { return bound_ports_; }

  /// The addresses listened on.
  const std::vector<std::string> &BoundAddresses() const { return bound_addresses_; }

  /// Serves until stop_fd becomes readable.
  void Run(int stop_fd);

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase { kHandshake, kReading, kWriting, kClosingTls, kDraining };

  struct Listener {
    int fd = -1;
    bool tls = false;
  };

  struct Connection {
    int fd = -1;
    std::optional<std::uint32_t> peer_v4;  // host byte order; none for an IPv6 peer
    std::string peer_address;              // the peer's address as text
    int peer_port = 0;
    gnutls_session_t tls = nullptr;  // HTTPS ports only
    bool tls_wants_write = false;    // what the pending TLS step waits for
    Phase phase = Phase::kReading;
    std::string in;
    std::string read_time;  // " read=SECONDS.NANOSECONDS" once the head is whole; with log_read_time
    std::string out;
    std::size_t sent = 0;
    Clock::time_point deadline;
  };

  /// Binds one port on every address; the port bound, or -1 with error filled
  /// (in_use set when another program holds a port that was free to choose).
  int BindPort(int port, bool tls, bool &in_use, std::string &error);
  void Accept(const Listener &listener);
  short WantedEvents(const Connection &conn) const;
  void OnEvents(Connection &conn, short events);
  void Handshake(Connection &conn);
  void SayGoodbye(Connection &conn);
  void OnReadable(Connection &conn);
  void OnWritable(Connection &conn);
  void OnDeadline(Connection &conn);
  void Respond(Connection &conn, std::string response);
  /// The answer to a complete request head; writes its log line.
  std::string Answer(const Connection &conn, const std::string &head);
  /// The answer to "/nic/update"; line is the log line so far.
  std::string AnswerDyndns(const Connection &conn, const HttpRequest &request, std::string line);
  void Close(Connection &conn);
  std::string PeerText(const Connection &conn) const;

  const ServiceConfig &config_;
  AddressStore &store_;
  RequestLog &log_;
  ServerSettings settings_;
  std::vector<Listener> listeners_;
  std::vector<int> bound_ports_;
  std::vector<std::string> bound_addresses_;
  std::vector<Connection> connections_;
};
