// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/request_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

// Writes time-stamped UTC lines to a file or standard error. Open picks the target, Write flushes
// after each line, and the destructor leaves standard error open. Write does not escape its text;
// QuoteForLog does that.
RequestLog::~RequestLog() {
  if (file_ != nullptr && file_ != stderr) std::fclose(file_);
}

bool RequestLog::Open(const std::string &path, std::string &error) {
  if (path.empty()) {
    file_ = stderr;
    return true;
  }
  // The mode 0600 counts only when the file is created.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0 || (file_ = fdopen(fd, "a")) == nullptr) {
    // The message is built before close, which could change errno.
    error = path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  return true;
}

void RequestLog::Write(const std::string &line) {
  std::FILE *out = file_ != nullptr ? file_ : stderr;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::fprintf(out, "%s %s\n", stamp, line.c_str());
  std::fflush(out);
}

std::string QuoteForLog(const std::string &text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Quotes and backslashes are escaped too, so the closing quote stays unambiguous; a newline
    // becomes \x0a.
    if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\') {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}
