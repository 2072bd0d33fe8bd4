// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Reads the command line in one pass into an Options value, then checks that the chosen mode has
// what it needs. ParseInt accepts a number only when it uses up the whole text and lies within the
// bounds, and it leaves out untouched on failure. The first misuse ends the parse with a message
// in error.
bool ParseInt(const std::string &text, long low, long high, int &out) {
  if (text.empty()) return false;
  char *end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older error would
  // otherwise look like a failure.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char **argv, std::string &error) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool has_value = false;
    // Only an argument starting with "--" is split, and at its first '=', so "--log=a=b" yields
    // the value "a=b".
    if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    // Fetches the value of the current option, either the part behind '=' or the next argument. In
    // the second case it advances i, so the loop does not read the value as an option; call it
    // once per option. The next argument is taken as it stands, even if it begins with "--".
    auto take = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };

    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--log-read-time") {
      options.log_read_time = true;
    } else if (arg == "--hash-password") {
      options.hash_password = true;
    } else if (arg == "--cost") {
      if (!take()) return std::nullopt;
      if (value == "min") {
        options.cost = HashCost::kMinimum;
      } else if (value == "interactive") {
        options.cost = HashCost::kInteractive;
      } else {
        error = "--cost must be interactive or min";
        return std::nullopt;
      }
    } else if (arg == "--config") {
      if (!take()) return std::nullopt;
      options.config_path = value;
    } else if (arg == "--state") {
      if (!take()) return std::nullopt;
      options.state_path = value;
    } else if (arg == "--listen") {
      if (!take()) return std::nullopt;
      options.listen_addresses.push_back(value);
    } else if (arg == "--port" || arg == "--tls-port") {
      int port = 0;
      if (!take()) return std::nullopt;
      // The lower bound is 0 because port 0 asks for a free port.
      if (!ParseInt(value, 0, 65535, port)) {
        error = arg + " must be a number from 0 to 65535";
        return std::nullopt;
      }
      (arg == "--port" ? options.ports : options.tls_ports).push_back(port);
    } else if (arg == "--tls-cert") {
      if (!take()) return std::nullopt;
      options.tls_cert_path = value;
    } else if (arg == "--tls-key") {
      if (!take()) return std::nullopt;
      options.tls_key_path = value;
    } else if (arg == "--tls-priority") {
      if (!take()) return std::nullopt;
      options.tls_priority = value;
    } else if (arg == "--log") {
      if (!take()) return std::nullopt;
      options.log_path = value;
    } else if (arg == "--ready-file") {
      if (!take()) return std::nullopt;
      options.ready_path = value;
    } else if (arg == "--read-timeout") {
      if (!take()) return std::nullopt;
      char *end = nullptr;
      const double seconds = std::strtod(value.c_str(), &end);
      // strtod also reads "inf" and "nan". NaN is neither <= 0 nor > 3600, so the range tests
      // alone would let it through.
      if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 3600) {
        error = "--read-timeout must be a number of seconds above 0";
        return std::nullopt;
      }
      options.read_timeout_seconds = seconds;
    } else if (arg == "--max-connections") {
      if (!take()) return std::nullopt;
      if (!ParseInt(value, 1, 4096, options.max_connections)) {
        error = "--max-connections must be a number from 1 to 4096";
        return std::nullopt;
      }
    } else {
      error = "unknown argument " + arg;
      return std::nullopt;
    }
  }
  // These two modes need no files or ports, so they leave before the checks below. The loop has
  // already run to its end, so a bad argument anywhere still fails, even next to --help.
  if (options.help || options.hash_password) return options;
  if (options.config_path.empty() || options.state_path.empty() ||
      (options.ports.empty() && options.tls_ports.empty())) {
    error = "--config, --state and at least one --port or --tls-port are needed";
    return std::nullopt;
  }
  // The check runs one way: a certificate or key without a TLS port is accepted.
  if (!options.tls_ports.empty() && (options.tls_cert_path.empty() || options.tls_key_path.empty())) {
    error = "--tls-port needs --tls-cert and --tls-key";
    return std::nullopt;
  }
  return options;
}
