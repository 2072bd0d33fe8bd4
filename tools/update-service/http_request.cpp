// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/http_request.h"

#include <glib.h>

#include <cctype>
#include <vector>

// Turns the raw bytes of one request into decoded parts. FindRequestEnd measures the head,
// ParseRequest splits it into request line and headers, and ParseQuery and DecodeBasicAuth decode
// the query and an authorization value, both of which ParseRequest leaves undecoded. Each parser
// gives a whole result or nothing at all. ParseRequest stores header names in lower case, so
// Header finds a value only under a lower-case name.
std::string HttpRequest::Header(const std::string &name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

// Looks from one LF to the next, so a CR before the first LF needs no test. In "a\r\n\r\n" the LF
// at index 2 is followed by CR and LF, and the result is 5, the whole length. A match gives at
// least 2, which keeps 0 free to mean "not yet".
std::size_t FindRequestEnd(std::string_view buffer) {
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    if (buffer[i] != '\n') continue;
    if (i + 1 < buffer.size() && buffer[i + 1] == '\n') return i + 2;
    if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') return i + 3;
  }
  return 0;
}

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

// Lines of the head without their line ends; the empty line that ends it is dropped.
std::vector<std::string_view> SplitLines(std::string_view head) {
  // The lines are views into head, so the caller's buffer must outlive them.
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const std::size_t lf = head.find('\n');
    std::string_view line = head.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Stops at the empty line, so whatever follows it is ignored. When the very first line is
    // empty the result is empty too, which ParseRequest reports as an empty request line.
    if (line.empty()) break;
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    head.remove_prefix(lf + 1);
  }
  return lines;
}

// Tab passes because it may stand inside a header value; bytes from 0x80 up pass as well.
// SplitLines removes a single CR per line, so a line ending in CR CR LF still holds one and is
// refused here.
bool HasControlCharacters(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::optional<HttpRequest> ParseRequest(std::string_view head, std::string &error) {
  const std::vector<std::string_view> lines = SplitLines(head);
  if (lines.empty()) {
    error = "empty request line";
    return std::nullopt;
  }
  for (std::string_view line : lines) {
    if (HasControlCharacters(line)) {
      error = "control characters in the request";
      return std::nullopt;
    }
  }

  const std::string_view request_line = lines.front();
  const std::size_t sp1 = request_line.find(' ');
  // A missing first space is carried over as npos; searching from npos + 1 would wrap to 0 and
  // start again at the front.
  const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : request_line.find(' ', sp1 + 1);
  // Exactly two spaces are accepted, so "GET  / HTTP/1.0" with its doubled space is refused rather
  // than read with an empty target.
  if (sp2 == std::string_view::npos || request_line.find(' ', sp2 + 1) != std::string_view::npos) {
    error = "malformed request line";
    return std::nullopt;
  }
  HttpRequest request;
  request.method = std::string(request_line.substr(0, sp1));
  std::string_view target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = request_line.substr(sp2 + 1);
  if (!IsToken(request.method)) {
    error = "malformed method";
    return std::nullopt;
  }
  if (version != "HTTP/1.0" && version != "HTTP/1.1") {
    error = "unsupported protocol version";
    return std::nullopt;
  }

  // An absolute URL: drop "http://authority" and keep the rest ("/" when no path).
  std::string path_and_query;
  if (target.size() > 7 && Lower(target.substr(0, 7)) == "http://") {
    target.remove_prefix(7);
    const std::size_t end = target.find_first_of("/?#");
    if (end == 0 || target.empty()) {
      error = "absolute URL without a host";
      return std::nullopt;
    }
    target = end == std::string_view::npos ? std::string_view() : target.substr(end);
    path_and_query = (target.empty() || target.front() != '/') ? "/" + std::string(target) : std::string(target);
  } else if (!target.empty() && target.front() == '/') {
    path_and_query = std::string(target);
  } else {
    error = "request target is neither an absolute URL nor a path";
    return std::nullopt;
  }
  // From here target views path_and_query, which has to stay alive and unchanged until path and
  // query are copied out.
  target = path_and_query;
  // The fragment goes before '?' is searched for, so "/a#b?c" gives the path "/a" and no query.
  target = target.substr(0, target.find('#'));
  const std::size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));

  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t colon = line.find(':');
    // The name must touch its colon: a space is no token character, so "Host : x" is refused, and
    // so is a continuation line that begins with a blank.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
      error = "malformed header line";
      return std::nullopt;
    }
    // Splitting at the first colon keeps later ones in the value: "Host: a:80" gives "a:80". A
    // repeated name is no error, since emplace leaves the stored value alone.
    request.headers.emplace(Lower(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1))));
  }
  return request;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text. "%4" has size 2 and fails at i = 0, while "%41" passes
    // and yields 4 * 16 + 1 = 65, the letter A.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0') return std::nullopt;
    out.push_back(decoded);
    i += 2;
  }
  return out;
}

std::optional<QueryValues> ParseQuery(std::string_view query, std::string &error) {
  QueryValues values;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // Moves on before the empty-pair test, otherwise "a=1&&b=2" would loop forever on the empty
    // piece.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    // Pairs are cut before decoding, so an escaped '&' or '=' stays part of its key or value. "k"
    // alone gives an empty value, and "k=a=b" gives "a=b".
    const auto key = PercentDecode(pair.substr(0, eq));
    const auto value = PercentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!key || !value) {
      error = "bad percent escape in the query";
      return std::nullopt;
    }
    // Keys are compared after decoding, so "a=1&%61=2" counts as the same key twice.
    if (!values.emplace(*key, *value).second) {
      error = "query key given twice";
      return std::nullopt;
    }
  }
  return values;
}

std::optional<std::pair<std::string, std::string>> DecodeBasicAuth(std::string_view value) {
  value = Trim(value);
  // The scheme is matched in any case, together with the space behind it. A bare "Basic " is
  // trimmed to five characters and fails the length test.
  if (value.size() < 6 || Lower(value.substr(0, 6)) != "basic ") return std::nullopt;
  const std::string encoded(Trim(value.substr(6)));
  // g_base64_decode skips characters outside its alphabet instead of failing, so they have to be
  // refused beforehand.
  for (char c : encoded) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') {
      return std::nullopt;
    }
  }
  gsize length = 0;
  guchar *raw = g_base64_decode(encoded.c_str(), &length);
  // Copies by length, not up to a zero byte, so that the test below can see an embedded zero. The
  // decoded buffer belongs to this function and is freed once copied.
  std::string decoded(reinterpret_cast<const char *>(raw), length);
  g_free(raw);
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos || decoded.find('\0') != std::string::npos) return std::nullopt;
  return std::make_pair(decoded.substr(0, colon), decoded.substr(colon + 1));
}
