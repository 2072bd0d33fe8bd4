// The poll loop: listening sockets, one request per connection, bounded
// request size and a deadline per connection so no peer can hold the service.
// Single-threaded: every call is made from the thread that runs Run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/update-service/address_store.h"
#include "tools/update-service/request_log.h"
#include "tools/update-service/service_config.h"

struct ServerSettings {
  std::string listen_address;
  std::vector<int> ports;
  std::chrono::milliseconds read_timeout{5000};
  int max_connections = 64;
};

class Server {
 public:
  Server(const ServiceConfig &config, AddressStore &store, RequestLog &log, ServerSettings settings);
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;
  ~Server();

  /// Binds and listens on every port. False, with error filled, when one fails.
  bool Listen(std::string &error);

  /// The ports bound, in the order asked (0 replaced by the port chosen).
  const std::vector<int> &BoundPorts() const { return bound_ports_; }

  /// Serves until stop_fd becomes readable.
  void Run(int stop_fd);

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase { kReading, kWriting, kDraining };

  struct Connection {
    int fd = -1;
    std::uint32_t peer = 0;  // host byte order
    int peer_port = 0;
    Phase phase = Phase::kReading;
    std::string in;
    std::string out;
    std::size_t sent = 0;
    Clock::time_point deadline;
  };

  void Accept(int listener);
  void OnReadable(Connection &conn);
  void OnWritable(Connection &conn);
  void OnDeadline(Connection &conn);
  void Respond(Connection &conn, std::string response);
  /// The answer to a complete request head; writes its log line.
  std::string Answer(const Connection &conn, const std::string &head);
  void Close(Connection &conn);
  std::string PeerText(const Connection &conn) const;

  const ServiceConfig &config_;
  AddressStore &store_;
  RequestLog &log_;
  ServerSettings settings_;
  std::vector<int> listeners_;
  std::vector<int> bound_ports_;
  std::vector<Connection> connections_;
};
