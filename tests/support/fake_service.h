// SPDX-License-Identifier: GPL-2.0-or-later
// FakeService: a scriptable stand-in for the update service, for tests.
//
// It listens on an IPv4 address (127.0.0.1 unless told otherwise) on one or
// more TCP ports (80 and 8245 unless told otherwise; 0 picks a free port) and
// plays one FakeAction per connection: first it reads the request (up to the
// empty line that ends it, the peer's close, or a short guard time), records
// its bytes, then answers as the action says. Actions come from a queue per
// port; when a port's queue is empty, the port's default action plays, else
// the service's default (close without an answer).
//
//   FakeService service;                        // 127.0.0.1, ports 80 and 8245
//   ASSERT_TRUE(service.Start()) << service.Error();
//   service.Enqueue(80, FakeAction::Answer("HTTP/1.0 200 OK\r\n\r\nstatus=1"));
//   service.SetDefault(8245, FakeAction::Silence());
//   ... run the client ...
//   ASSERT_TRUE(service.WaitForRequests(1, std::chrono::seconds(5)));
//   EXPECT_EQ(service.Requests()[0].bytes, "GET http://...");
//
// Binding ports below 1024 needs the test's own network namespace
// (tests/netns/in-netns). Every connection runs on a thread of its own, so a
// silent or trickling one does not hold up the next. Stop (or the destructor)
// ends every connection at once, held ones included.
//
// Thread rules: all members are thread-safe; the service's threads never call
// back into the test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// What the service does with one connection after reading its request.
struct FakeAction {
  /// How the connection ends once the pieces are sent.
  enum class End {
    kClose,  // an orderly close (FIN)
    kReset,  // an abortive close (SO_LINGER 0: RST)
    kHold,   // keep it open, unanswered, until the client closes or Stop
  };

  /// The answer, sent piece by piece; each piece goes out after delay.
  std::vector<std::string> pieces;
  std::chrono::milliseconds delay{0};
  End end = End::kClose;
  /// False: act at once, without waiting for the request.
  bool read_request = true;
  /// True: the request's bytes follow the pieces, as a service that echoes
  /// what it was sent.
  bool echo_request = false;

  /// The whole answer in one piece, then close.
  static FakeAction Answer(std::string bytes);
  /// The answer in the given pieces, each after delay, then close.
  static FakeAction Pieces(std::vector<std::string> pieces, std::chrono::milliseconds delay);
  /// One byte of bytes per interval, then close.
  static FakeAction Trickle(const std::string &bytes, std::chrono::milliseconds interval);
  /// No answer; the connection stays open until the client gives up.
  static FakeAction Silence();
  /// Close without an answer.
  static FakeAction CloseWithoutAnswer();
  /// Send bytes (possibly none), then reset the connection.
  static FakeAction Reset(std::string bytes = {});
  /// before, then the request's own bytes, then close.
  static FakeAction Echo(std::string before);
  /// An answer of size bytes: filler ('x' and an LF every 64 bytes) and tail
  /// at its end. Send is best effort: the client stops reading at its limit.
  static FakeAction Large(std::size_t size, const std::string &tail = {});
};

/// One request as the service read it.
struct FakeRequest {
  int port = 0;
  std::string bytes;
};

class FakeService {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    std::vector<int> ports = {80, 8245};
    /// How long to wait for the request's empty line before acting anyway.
    std::chrono::milliseconds request_wait{2000};
  };

  FakeService();
  explicit FakeService(Options options);
  ~FakeService();
  FakeService(const FakeService &) = delete;
  FakeService &operator=(const FakeService &) = delete;

  /// Binds and listens on every port and starts serving. False (Error() says
  /// why) when a port cannot be bound.
  bool Start();
  /// Closes the listeners and every open connection, and joins the threads.
  void Stop();
  std::string Error() const;

  /// The port actually bound for the index-th configured port (useful with 0).
  int Port(std::size_t index) const;

  /// Adds an action to the queue of port (a port as bound, see Port).
  void Enqueue(int port, FakeAction action);
  /// The action a port plays when its queue is empty.
  void SetDefault(int port, FakeAction action);
  /// The action every port plays when its queue and default are empty.
  void SetDefault(FakeAction action);

  /// Every request read so far, in the order they completed.
  std::vector<FakeRequest> Requests() const;
  /// Connections accepted on port so far.
  int Connections(int port) const;
  /// Blocks until count requests are recorded or timeout passes.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  /// Blocks until count connections on port have ended (the action played
  /// out and the socket closed) or timeout passes.
  bool WaitForFinished(int port, int count, std::chrono::milliseconds timeout) const;

  /// Called with each request as it is recorded (from a service thread).
  /// Set before Start.
  void SetRecordHook(void (*hook)(const FakeRequest &, void *), void *context);

 private:
  void AcceptLoop();
  void Serve(int fd, int port);
  FakeAction NextAction(int port);
  bool WaitReadable(int fd, std::chrono::steady_clock::time_point until) const;
  bool Sleep(std::chrono::milliseconds duration) const;

  Options options_;
  std::vector<int> listeners_;
  std::vector<int> bound_ports_;
  int stop_pipe_[2] = {-1, -1};
  std::thread acceptor_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool running_ = false;
  bool stopping_ = false;
  std::string error_;
  std::map<int, std::deque<FakeAction>> queues_;
  std::map<int, FakeAction> port_defaults_;
  FakeAction default_action_;
  std::vector<FakeRequest> requests_;
  std::map<int, int> connections_;
  std::map<int, int> finished_;
  std::vector<std::thread> workers_;
  void (*record_hook_)(const FakeRequest &, void *) = nullptr;
  void *record_context_ = nullptr;
};

// ---- Scripts, for the fake-service command ----------------------------------
//
// One action per line; blank lines and lines starting with # are skipped.
//
//   [default] PORT|* answer TEXT         the rest of the line, with escapes
//   [default] PORT|* pieces MS TEXT|TEXT|...   pieces split at |, MS apart
//   [default] PORT|* trickle MS TEXT     one byte every MS milliseconds
//   [default] PORT|* silence
//   [default] PORT|* close
//   [default] PORT|* reset [TEXT]
//   [default] PORT|* large SIZE [TEXT]   SIZE bytes ending in TEXT
//   [default] PORT|* echo [TEXT]         TEXT, then the request's bytes
//
// Escapes in TEXT: \r \n \t \0 \\ \| \s (a space) \xHH. A line without
// "default" is queued on its port (on every port for *); with it, it becomes
// the default of its port (or of every port).

/// Applies the script to service. False with *error naming the line on a
/// line that does not parse (nothing of a bad script is applied).
bool ApplyFakeScript(FakeService &service, const std::string &script, std::string *error);

/// Decodes the escapes above.
bool DecodeFakeText(const std::string &text, std::string *out);

/// The record file the command writes: for each request, a line
/// "request PORT LENGTH" and then LENGTH raw bytes and an LF.
std::string FormatFakeRecord(const FakeRequest &request);
/// Reads a record file's content back; false when it is malformed.
bool ParseFakeRecords(const std::string &content, std::vector<FakeRequest> *requests);
