// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/service_main.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "tools/update-service/address_store.h"
#include "tools/update-service/atomic_file.h"
#include "tools/update-service/password.h"
#include "tools/update-service/request_log.h"
#include "tools/update-service/server.h"
#include "tools/update-service/service_config.h"

namespace {

// Runs the two modes of the program and turns each outcome into an exit code. Hashing prints only
// the hash to standard output and sends its prompt and messages to standard error, so the output
// can be redirected. Serving starts up in a fixed order: password hashing, config, state, log,
// signals, TLS, sockets, ready file, then the loop. Each step stops the start when it fails. Code
// 2 marks input or files the operator has to put right, code 1 a failure of the run itself.
void Complain(const std::string &text) { std::fprintf(stderr, "update-service: %s\n", text.c_str()); }

// The config holds password hashes and decides who may update what.
void WarnAboutConfigMode(const std::string &path) {
  struct stat info {};
  // A failed stat only drops the warning; the start does not depend on this check.
  if (stat(path.c_str(), &info) != 0) return;
  // Only the graver finding is reported: mode 0666 gives the writable warning alone, 0644 the
  // readable one, 0640 neither.
  if ((info.st_mode & S_IWOTH) != 0) {
    Complain("warning: " + path + " is writable by other users: anyone can add accounts");
  } else if ((info.st_mode & S_IROTH) != 0) {
    Complain("warning: " + path + " is readable by other users and holds password hashes");
  }
}

}  // namespace

int RunHashPassword(const Options &options) {
  if (!InitPasswordHashing()) {
    Complain("libsodium cannot be initialised");
    return 1;
  }
  const bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::fprintf(stderr, "Password: ");
  }
  std::string password;
  const bool got = static_cast<bool>(std::getline(std::cin, password));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  // getline strips the newline only, so a line ending in CR LF would otherwise be hashed with its
  // CR and never match the typed password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  // A last line without a newline still counts as read; end of input with nothing before it, or a
  // blank line, is refused.
  if (!got || password.empty()) {
    Complain("no password on standard input");
    return 2;
  }
  const auto hash = HashPassword(password, options.cost);
  if (!hash) {
    Complain("hashing failed (out of memory?)");
    return 1;
  }
  std::printf("%s\n", hash->c_str());
  return 0;
}

int RunService(const Options &options) {
  if (!InitPasswordHashing()) {
    Complain("libsodium cannot be initialised");
    return 1;
  }
  std::string error;
  std::vector<std::string> warnings;
  const auto config = LoadServiceConfig(options.config_path, error, warnings);
  // Warnings are printed before the config is tested, so they also show when the load failed.
  for (const std::string &warning : warnings) Complain("warning: " + warning);
  if (!config) {
    Complain(error);
    return 2;
  }
  WarnAboutConfigMode(options.config_path);

  AddressStore store;
  if (!store.Load(options.state_path, error)) {
    Complain(error + " (left untouched; move it aside or fix it)");
    return 2;
  }
  RequestLog log;
  if (!log.Open(options.log_path, error)) {
    Complain(error);
    return 2;
  }

  // Signals arrive through a descriptor the poll loop watches.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // The signals must be blocked before they are read from the descriptor; unblocked, their default
  // action would end the process before the clean-up below.
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  const int stop_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);
  // A write to a connection the peer has closed then returns an error instead of killing the
  // service.
  signal(SIGPIPE, SIG_IGN);
  if (stop_fd < 0) {
    Complain("signalfd failed");
    return 1;
  }

  // Declared before the server, which gets a pointer to it, so it is destroyed after the server.
  TlsCredentials tls;
  if (!options.tls_ports.empty() &&
      !tls.Load(options.tls_cert_path, options.tls_key_path, options.tls_priority, error)) {
    Complain(error);
    close(stop_fd);
    return 2;
  }

  ServerSettings settings;
  settings.listen_addresses = options.listen_addresses;
  settings.ports = options.ports;
  settings.tls_ports = options.tls_ports;
  settings.tls = &tls;
  settings.read_timeout = std::chrono::milliseconds(static_cast<long long>(options.read_timeout_seconds * 1000));
  settings.max_connections = options.max_connections;
  settings.log_read_time = options.log_read_time;
  Server server(*config, store, log, settings);
  if (!server.Listen(error)) {
    Complain(error);
    close(stop_fd);
    return 1;
  }
  std::string addresses_text;
  for (const std::string &address : server.BoundAddresses()) addresses_text += " " + address;
  std::string ports_text;
  std::string ready;
  for (std::size_t i = 0; i < server.BoundPorts().size(); ++i) {
    const int port = server.BoundPorts()[i];
    // Relies on the plain ports coming first in BoundPorts, one for each requested: with ports
    // 8080 and TLS port 8443 the text is " 8080 https 8443", and the ready file holds 8080 and
    // 8443 on lines of their own.
    if (i == options.ports.size()) ports_text += " https";
    ports_text += " " + std::to_string(port);
    ready += std::to_string(port) + "\n";
  }
  // The log line comes first: a ready file means the service is ready, its log included.
  log.Write("listening on" + addresses_text + " port" + ports_text);
  if (!options.ready_path.empty() && !WriteFileAtomically(options.ready_path, ready, 0644, error)) {
    Complain("--ready-file: " + error);
    close(stop_fd);
    return 1;
  }

  server.Run(stop_fd);

  log.Write("stopped");
  // Removed on a normal stop, so that the file does not announce a service that has ended.
  if (!options.ready_path.empty()) unlink(options.ready_path.c_str());
  close(stop_fd);
  return 0;
}
