// SPDX-License-Identifier: GPL-2.0-or-later
// The module's GET: one libcurl transfer on a multi handle of its own,
// driven through curl's socket interface, so that each wait is the caller's
// own, watches the program's closing descriptor beside curl's sockets, and a
// close cuts any phase at once.
#include <curl/curl.h>
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/https/certificate_reason.h"
#include "platform/https/https_module.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest wait between two looks at a closing() without a descriptor,
// and of a wait on no descriptor at all.
constexpr long kClosingLookMs = 50;

struct Transfer {
  const KivroHttpsRequest *request = nullptr;
  KivroHttpsAnswer *answer = nullptr;
  bool body_too_long = false;
};

bool Closing(const KivroHttpsRequest &request) {
  if (request.closing != nullptr && request.closing() != 0) return true;
  if (request.closing_fd < 0) return false;
  pollfd p{request.closing_fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

size_t OnBody(char *data, size_t size, size_t count, void *user) {
  auto *transfer = static_cast<Transfer *>(user);
  KivroHttpsAnswer &answer = *transfer->answer;
  const size_t length = size * count;
  const size_t room = answer.body_size - 1 - answer.body_length;
  const size_t taken = std::min(length, room);
  std::memcpy(answer.body + answer.body_length, data, taken);
  answer.body_length += taken;
  answer.body[answer.body_length] = '\0';
  if (taken < length) {
    transfer->body_too_long = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  return length;
}

// Called through every phase, handshake included: a close ends the transfer.
int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return Closing(*static_cast<Transfer *>(user)->request) ? 1 : 0;
}

// True for a text that could end a header line early.
bool HasControls(const char *text) {
  for (; text != nullptr && *text != '\0'; ++text) {
    if (static_cast<unsigned char>(*text) < 0x20 || *text == 0x7f) return true;
  }
  return false;
}

int Finish(KivroHttpsAnswer &answer, int outcome, const char *detail) {
  if (detail != nullptr && answer.detail[0] == '\0') std::snprintf(answer.detail, sizeof answer.detail, "%s", detail);
  return outcome;
}

bool GlobalInit() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

// The URL's scheme and host (without the brackets of an IPv6 address), and
// whether it carries credentials of its own; false when it is no URL.
bool SplitUrl(const char *url, char *scheme, size_t scheme_size, char *host, size_t host_size, bool &has_credentials) {
  CURLU *parsed = curl_url();
  if (parsed == nullptr) return false;
  char *got_scheme = nullptr;
  char *got_host = nullptr;
  char *got_user = nullptr;
  const bool ok = curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
                  curl_url_get(parsed, CURLUPART_SCHEME, &got_scheme, 0) == CURLUE_OK &&
                  curl_url_get(parsed, CURLUPART_HOST, &got_host, 0) == CURLUE_OK;
  has_credentials = curl_url_get(parsed, CURLUPART_USER, &got_user, 0) == CURLUE_OK;
  curl_free(got_user);
  if (ok) {
    std::snprintf(scheme, scheme_size, "%s", got_scheme);
    const char *bare = got_host;
    size_t length = std::strlen(bare);
    if (length >= 2 && bare[0] == '[' && bare[length - 1] == ']') {
      ++bare;
      length -= 2;
    }
    std::snprintf(host, host_size, "%.*s", static_cast<int>(length), bare);
  }
  curl_free(got_scheme);
  curl_free(got_host);
  curl_url_cleanup(parsed);
  return ok;
}

// The outcome of a curl result other than success.
int OutcomeOf(CURLcode code, CURL *easy, const Transfer &transfer, const char *host, const char *error) {
  switch (code) {
    case CURLE_WRITE_ERROR: return transfer.body_too_long ? KIVRO_HTTPS_BODY_TOO_LONG : KIVRO_HTTPS_TRANSFER_FAILED;
    case CURLE_ABORTED_BY_CALLBACK: return KIVRO_HTTPS_CLOSING;
    case CURLE_OPERATION_TIMEDOUT: return KIVRO_HTTPS_TIMED_OUT;
    case CURLE_COULDNT_RESOLVE_HOST: return KIVRO_HTTPS_NO_SUCH_HOST;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY: return KIVRO_HTTPS_PROXY_FAILED;
    case CURLE_COULDNT_CONNECT: return KIVRO_HTTPS_CONNECT_FAILED;
    case CURLE_PEER_FAILED_VERIFICATION: return CertificateReason(easy, host, transfer.request->ca_file, error);
    case CURLE_SSL_CACERT_BADFILE: return KIVRO_HTTPS_CA_FILE_UNUSABLE;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED: return KIVRO_HTTPS_TLS_FAILED;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return KIVRO_HTTPS_BAD_REQUEST;
    case CURLE_OUT_OF_MEMORY: return KIVRO_HTTPS_NO_MEMORY;
    default: return KIVRO_HTTPS_TRANSFER_FAILED;
  }
}

// Sets every option of the one transfer; false when curl refuses one.
bool Configure(CURL *easy, const KivroHttpsRequest &request, Transfer &transfer, curl_slist *headers, char *error) {
  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error));
  set(curl_easy_setopt(easy, CURLOPT_URL, request.url));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.timeout_ms));
  set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.timeout_ms));
  set(curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L));
  // A resolution cut short by the deadline or a close is left to end on its
  // own thread: without this, curl would wait for a name server that may
  // never answer.
  set(curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L));
  // The checks are never turned off: the peer's chain, its name, TLS 1.2 at least.
  set(curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(easy, CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
  set(curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L));
  if (request.ca_file != nullptr) {
    // Instead of the system's store, not beside it.
    set(curl_easy_setopt(easy, CURLOPT_CAINFO, request.ca_file));
    set(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
  }
  // Kept so that a refused chain can be checked again for its cause.
  set(curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L));
  long resolve = CURL_IPRESOLVE_WHATEVER;
  if (request.family == KIVRO_HTTPS_IPV4_ONLY) resolve = CURL_IPRESOLVE_V4;
  if (request.family == KIVRO_HTTPS_IPV6_ONLY) resolve = CURL_IPRESOLVE_V6;
  set(curl_easy_setopt(easy, CURLOPT_IPRESOLVE, resolve));
  set(curl_easy_setopt(easy, CURLOPT_USERAGENT, request.user_agent));
  if (headers != nullptr) set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers));
  if (request.login != nullptr) {
    set(curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)));
    set(curl_easy_setopt(easy, CURLOPT_USERNAME, request.login));
    set(curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password != nullptr ? request.password : ""));
  }
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody));
  set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));
  set(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress));
  set(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer));
  return ok;
}

// What curl asks to be watched, kept by its callbacks: the sockets with
// their events, and when it wants to be called for its own time-outs.
struct Watch {
  std::vector<pollfd> sockets;
  bool timer_set = false;
  Clock::time_point timer_at;
};

int OnSocket(CURL *, curl_socket_t socket, int what, void *user, void *) {
  std::vector<pollfd> &sockets = static_cast<Watch *>(user)->sockets;
  const auto it = std::find_if(sockets.begin(), sockets.end(), [socket](const pollfd &p) { return p.fd == socket; });
  if (what == CURL_POLL_REMOVE) {
    if (it != sockets.end()) sockets.erase(it);
    return 0;
  }
  short events = 0;
  if ((what & CURL_POLL_IN) != 0) events |= POLLIN;
  if ((what & CURL_POLL_OUT) != 0) events |= POLLOUT;
  if (it == sockets.end()) {
    sockets.push_back(pollfd{socket, events, 0});
  } else {
    it->events = events;
  }
  return 0;
}

int OnTimer(CURLM *, long timeout_ms, void *user) {
  auto *watch = static_cast<Watch *>(user);
  watch->timer_set = timeout_ms >= 0;
  if (watch->timer_set) watch->timer_at = Clock::now() + std::chrono::milliseconds(timeout_ms);
  return 0;
}

// True when the transfer has ended, with its result.
bool Finished(CURLM *multi, CURLcode *result) {
  int left = 0;
  while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    *result = message->data.result;
    return true;
  }
  return false;
}

// curl's readiness bits for what poll reported of a socket.
int ReadyMask(short revents) {
  int mask = 0;
  if ((revents & (POLLIN | POLLHUP)) != 0) mask |= CURL_CSELECT_IN;
  if ((revents & POLLOUT) != 0) mask |= CURL_CSELECT_OUT;
  if ((revents & (POLLERR | POLLNVAL)) != 0) mask |= CURL_CSELECT_ERR;
  return mask;
}

// Runs the transfer until it ends, the close begins or the deadline passes.
// curl is driven through its socket interface, so every wait between two
// rounds is the caller's (request.wait) on curl's sockets and the closing
// descriptor. The result of the transfer, or CURLE_ABORTED_BY_CALLBACK for a
// close.
CURLcode Run(CURL *easy, const KivroHttpsRequest &request) {
  CURLM *multi = curl_multi_init();
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  Watch watch;
  bool ready = curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, OnSocket) == CURLM_OK &&
               curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, &watch) == CURLM_OK &&
               curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, OnTimer) == CURLM_OK &&
               curl_multi_setopt(multi, CURLMOPT_TIMERDATA, &watch) == CURLM_OK;
  ready = ready && curl_multi_add_handle(multi, easy) == CURLM_OK;
  if (!ready) {
    curl_multi_cleanup(multi);
    return CURLE_OUT_OF_MEMORY;
  }
  int (*const wait)(pollfd *, nfds_t, int) = request.wait != nullptr ? request.wait : ::poll;
  // curl keeps the deadline itself; this one only stops a wait that curl would not end.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(request.timeout_ms + 1000);
  CURLcode result = CURLE_OPERATION_TIMEDOUT;
  std::vector<pollfd> fds;
  int running = 0;
  for (;;) {
    if (Finished(multi, &result)) break;
    if (Closing(request)) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    const auto now = Clock::now();
    if (watch.timer_set && now >= watch.timer_at) {
      watch.timer_set = false;
      if (curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running) != CURLM_OK) {
        result = CURLE_OUT_OF_MEMORY;
        break;
      }
      continue;
    }
    if (now >= deadline) break;
    long wait_ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    if (watch.timer_set)
      wait_ms = std::min(wait_ms,
                         static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(watch.timer_at - now).count()));
    fds = watch.sockets;
    if (request.closing_fd >= 0) fds.push_back(pollfd{request.closing_fd, POLLIN, 0});
    // A close that only closing() tells, or a wait on nothing, is looked at often.
    if ((request.closing_fd < 0 && request.closing != nullptr) || fds.empty())
      wait_ms = std::min(wait_ms, kClosingLookMs);
    const int got = wait(fds.data(), fds.size(), static_cast<int>(std::min(wait_ms, 1000L)));
    if (got < 0 && errno != EINTR) {
      result = CURLE_RECV_ERROR;
      break;
    }
    if (got <= 0) continue;
    bool failed = false;
    for (const pollfd &p : fds) {
      if (p.revents == 0 || p.fd == request.closing_fd) continue;
      failed = failed || curl_multi_socket_action(multi, p.fd, ReadyMask(p.revents), &running) != CURLM_OK;
    }
    if (failed) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
  }
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return result;
}

int Get(const KivroHttpsRequest *request, KivroHttpsAnswer *answer) {
  if (answer == nullptr || answer->body == nullptr || answer->body_size == 0) return KIVRO_HTTPS_BAD_REQUEST;
  answer->status = 0;
  answer->body_length = 0;
  answer->body[0] = '\0';
  answer->detail[0] = '\0';
  if (request == nullptr || request->url == nullptr || request->user_agent == nullptr || request->timeout_ms <= 0) {
    return Finish(*answer, KIVRO_HTTPS_BAD_REQUEST, "the request lacks a URL, a user agent or a time-out");
  }
  if (HasControls(request->host) || HasControls(request->user_agent) || HasControls(request->login)) {
    return Finish(*answer, KIVRO_HTTPS_BAD_REQUEST, "a header value holds a control character");
  }
  char scheme[16] = "";
  char host[256] = "";
  bool url_credentials = false;
  if (!SplitUrl(request->url, scheme, sizeof scheme, host, sizeof host, url_credentials)) {
    return Finish(*answer, KIVRO_HTTPS_BAD_REQUEST, "the URL is not one");
  }
  const bool https = std::strcmp(scheme, "https") == 0;
  if (!https && std::strcmp(scheme, "http") != 0) {
    return Finish(*answer, KIVRO_HTTPS_BAD_REQUEST, "only http and https are spoken");
  }
  if (!https && (request->login != nullptr || url_credentials) && request->allow_plain == 0) {
    return Finish(*answer, KIVRO_HTTPS_PLAIN_REFUSED, "credentials are not sent over plain http");
  }
  if (request->ca_file != nullptr && access(request->ca_file, R_OK) != 0) {
    std::snprintf(answer->detail, sizeof answer->detail, "%s: %s", request->ca_file, std::strerror(errno));
    return KIVRO_HTTPS_CA_FILE_UNUSABLE;
  }
  if (Closing(*request)) return Finish(*answer, KIVRO_HTTPS_CLOSING, "the program is closing");
  if (!GlobalInit()) return Finish(*answer, KIVRO_HTTPS_NO_MEMORY, "libcurl cannot be initialised");

  CURL *easy = curl_easy_init();
  if (easy == nullptr) return Finish(*answer, KIVRO_HTTPS_NO_MEMORY, "libcurl cannot make a transfer");
  curl_slist *headers = nullptr;
  if (request->host != nullptr) {
    char line[300];
    std::snprintf(line, sizeof line, "Host: %s", request->host);
    headers = curl_slist_append(nullptr, line);
  }
  Transfer transfer;
  transfer.request = request;
  transfer.answer = answer;
  char error[CURL_ERROR_SIZE] = "";
  int outcome = KIVRO_HTTPS_OK;
  if (!Configure(easy, *request, transfer, headers, error)) {
    outcome = Finish(*answer, KIVRO_HTTPS_BAD_REQUEST, error[0] != '\0' ? error : "libcurl refused an option");
  } else {
    const CURLcode code = Run(easy, *request);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer->status);
    if (code != CURLE_OK) {
      outcome = OutcomeOf(code, easy, transfer, host, error);
      if (outcome == KIVRO_HTTPS_CLOSING) Finish(*answer, outcome, "cut short by the program's close");
      Finish(*answer, outcome, error[0] != '\0' ? error : curl_easy_strerror(code));
    }
    if (outcome != KIVRO_HTTPS_OK && outcome != KIVRO_HTTPS_BODY_TOO_LONG) answer->status = 0;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return outcome;
}

constexpr KivroHttpsModule kModule = {KIVRO_HTTPS_INTERFACE_VERSION, Get};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KivroHttpsModule *kivro_https_module(unsigned version) {
  return version == KIVRO_HTTPS_INTERFACE_VERSION ? &kModule : nullptr;
}
