// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/http_response.h"

// Builds a complete answer as one string, with HttpReason supplying the phrase of the status line
// and "Error" standing in for codes outside its table.
const char *HttpReason(int code) {
  switch (code) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

std::string HttpResponse(int code, const std::string &body) {
  std::string out = "HTTP/1.0 " + std::to_string(code) + " " + HttpReason(code) + "\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  // size() counts bytes, not characters, and bytes are what Content-Length measures.
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // HTTP ties a header to each of these codes: 405 lists the permitted methods, 401 names the
  // login scheme.
  if (code == 405) out += "Allow: GET\r\n";
  if (code == 401) out += "WWW-Authenticate: Basic realm=\"update-service\"\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}
