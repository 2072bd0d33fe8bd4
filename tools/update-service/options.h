// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of update-service.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/update-service/password.h"

// Holds the usage text and the structure that ParseOptions fills from the command line. main
// prints the text on standard output for help, and on standard error after the message when
// parsing fails. The defaults named in the text are plain words, so a changed initializer in
// Options, such as 5 seconds or 64 connections, needs the same change here.
inline constexpr const char *kUsage =
    "usage: update-service --config FILE --state FILE --port N [--port N ...]\n"
    "                      [--tls-port N ... --tls-cert FILE --tls-key FILE]\n"
    "                      [--listen ADDRESS ...] [--log FILE] [--ready-file FILE]\n"
    "                      [--read-timeout SECONDS] [--max-connections N] [--log-read-time]\n"
    "       update-service --hash-password [--cost interactive|min]\n"
    "\n"
    "  --config FILE         accounts, hosts and groups (key file)\n"
    "  --state FILE          the current address of each host, rewritten atomically\n"
    "  --listen ADDRESS      IPv4 or IPv6 address to listen on; repeatable\n"
    "                        (default 127.0.0.1 and ::1)\n"
    "  --port N              TCP port to listen on; 0 picks a free one; repeatable\n"
    "  --tls-port N          a port that speaks HTTPS; 0 picks a free one; repeatable\n"
    "  --tls-cert FILE       the certificate chain of the HTTPS ports (PEM)\n"
    "  --tls-key FILE        its private key (PEM)\n"
    "  --tls-priority TEXT   GnuTLS priorities of the HTTPS ports (default: GnuTLS's)\n"
    "  --log FILE            append the request log there instead of standard error\n"
    "  --ready-file FILE     written once every port listens: the bound ports, one a line\n"
    "  --read-timeout SECS   how long a peer may take to send its request (default 5)\n"
    "  --max-connections N   connections served at once (default 64)\n"
    "  --log-read-time       each request's log line names when its head was read whole:\n"
    "                        read=SECONDS.NANOSECONDS on the realtime clock\n"
    "  --hash-password       read a password on standard input, print its hash\n"
    "  --cost                cost of that hash: interactive (default) or min (tests)\n";

// Fields keep these initial values unless their option is given. With help or hash_password set,
// ParseOptions may return empty paths and no ports, so test those two flags before using the rest.
struct Options {
  bool hash_password = false;
  HashCost cost = HashCost::kInteractive;
  std::string config_path;
  std::string state_path;
  std::vector<std::string> listen_addresses;  // empty: the default pair
  // For the service mode, at least one of the two port lists has an entry; either may be empty.
  std::vector<int> ports;
  std::vector<int> tls_ports;
  std::string tls_cert_path;
  std::string tls_key_path;
  std::string tls_priority;  // empty: GnuTLS's default
  std::string log_path;
  std::string ready_path;
  // ParseOptions admits values above 0 and up to 3600.
  double read_timeout_seconds = 5.0;
  // ParseOptions admits 1 to 4096.
  int max_connections = 64;
  bool log_read_time = false;
  // main tests this before hash_password, so help wins when both are given.
  bool help = false;
};

/// Parses argv ("--key value" or "--key=value"); nothing, with error filled, on misuse.
std::optional<Options> ParseOptions(int argc, char **argv, std::string &error);
