// SPDX-License-Identifier: GPL-2.0-or-later
// One line per request, to standard error or a log file. Texts that came from
// a peer are quoted with control bytes escaped, so no peer can forge a line.
#pragma once

#include <cstdio>
#include <string>

class RequestLog {
 public:
  RequestLog() = default;
  RequestLog(const RequestLog &) = delete;
  RequestLog &operator=(const RequestLog &) = delete;
  ~RequestLog();

  /// Appends to path (created 0600); without a path, standard error.
  bool Open(const std::string &path, std::string &error);

  /// Writes one line with a UTC time stamp in front, flushed at once.
  void Write(const std::string &line);

 private:
  std::FILE *file_ = nullptr;
};

/// text in double quotes, with '"', '\\' and bytes outside printable ASCII as \xNN.
std::string QuoteForLog(const std::string &text);
