// SPDX-License-Identifier: GPL-2.0-or-later
/* The HTTPS module interface: how the program and kivro-https.so meet.
 *
 * kivro-https.so holds HTTP and TLS (libcurl, GnuTLS flavour), so that a run
 * that speaks only our own service's protocol never maps curl or a TLS
 * library: the module is opened only when a provider asks for it
 * (https_client.h). It exports one C function, KIVRO_HTTPS_ENTRY_SYMBOL,
 * which returns the module's table of functions for the interface version
 * asked, or NULL for another version.
 *
 * The boundary is plain C (a C source compiles this header): only plain data
 * crosses, in buffers the caller owns; the module allocates nothing the
 * caller frees.
 *
 * One GET:
 *   - Certificates and the host name are always checked, against the
 *     system's store or ca_file alone, with TLS 1.2 at least; nothing turns
 *     the check off. A failed check says why (KIVRO_HTTPS_CERT_*).
 *   - login (with password) sends "Authorization: Basic" at once. With
 *     credentials, an http:// URL is refused before anything is sent unless
 *     allow_plain is set. Redirects are not followed.
 *   - timeout_ms bounds the whole transaction: resolution, connect,
 *     handshake and transfer together.
 *   - closing_fd (when not -1) becoming readable, or closing() (when not
 *     NULL) returning non-zero, cuts the transaction at once, in any phase.
 *   - Between two rounds of the transfer the module waits in wait (when not
 *     NULL; else poll itself) on curl's sockets and closing_fd, so a caller
 *     on a thread that has more to do while it waits (the UI thread keeping
 *     its windows drawn) passes the wait that does it.
 *   - HTTPS_PROXY, https_proxy, HTTP_PROXY (for http://), ALL_PROXY and
 *     NO_PROXY are honoured as curl does.
 *
 * Thread rules: Get may be called from any thread, from several at once;
 * each call is a transaction of its own. */
#ifndef KIVRO_PLATFORM_HTTPS_HTTPS_MODULE_H
#define KIVRO_PLATFORM_HTTPS_HTTPS_MODULE_H

#include <poll.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The version of this table; the entry returns NULL for any other. */
#define KIVRO_HTTPS_INTERFACE_VERSION 2u
/** File name of the module, looked up with LocateProgramFile. */
#define KIVRO_HTTPS_MODULE_NAME "kivro-https.so"
/** The one symbol the module exports. */
#define KIVRO_HTTPS_ENTRY_SYMBOL "kivro_https_module"

/** Which addresses a name may resolve to. */
enum KivroHttpsFamily {
  KIVRO_HTTPS_ANY_FAMILY = 0, /* IPv4 or IPv6, as the resolver gives them */
  KIVRO_HTTPS_IPV4_ONLY = 1,  /* a check-ip query for the A record's address */
  KIVRO_HTTPS_IPV6_ONLY = 2   /* a check-ip query for the AAAA record's address */
};

/** What a GET came to. Only KIVRO_HTTPS_OK and KIVRO_HTTPS_BODY_TOO_LONG carry an answer. */
enum KivroHttpsOutcome {
  KIVRO_HTTPS_OK = 0,                   /* an answer: status and body filled */
  KIVRO_HTTPS_BODY_TOO_LONG = 1,        /* an answer whose body did not fit: the part that fits */
  KIVRO_HTTPS_BAD_REQUEST = 2,          /* a URL that is none, not http(s), a missing field */
  KIVRO_HTTPS_PLAIN_REFUSED = 3,        /* credentials over http:// without allow_plain; nothing sent */
  KIVRO_HTTPS_NO_SUCH_HOST = 4,         /* the name did not resolve */
  KIVRO_HTTPS_CONNECT_FAILED = 5,       /* refused or unreachable */
  KIVRO_HTTPS_TIMED_OUT = 6,            /* timeout_ms passed */
  KIVRO_HTTPS_CLOSING = 7,              /* cut by the program's close */
  KIVRO_HTTPS_CERT_EXPIRED = 8,         /* the certificate (or one of its chain) has expired */
  KIVRO_HTTPS_CERT_NOT_YET_VALID = 9,   /* not valid yet: often a clock not yet set */
  KIVRO_HTTPS_CERT_UNKNOWN_ISSUER = 10, /* not signed by an authority of the store or ca_file */
  KIVRO_HTTPS_CERT_WRONG_NAME = 11,     /* valid, but for another name */
  KIVRO_HTTPS_CERT_INVALID = 12,        /* refused for another reason (revoked, weak, damaged) */
  KIVRO_HTTPS_TLS_FAILED = 13,          /* no handshake (no common version or cipher, not TLS) */
  KIVRO_HTTPS_CA_FILE_UNUSABLE = 14,    /* ca_file cannot be read */
  KIVRO_HTTPS_PROXY_FAILED = 15,        /* the proxy could not be reached or refused */
  KIVRO_HTTPS_TRANSFER_FAILED = 16,     /* the connection broke, or the answer is no HTTP */
  KIVRO_HTTPS_NO_MEMORY = 17
};

/** One GET. Texts are zero-terminated UTF-8; NULL where optional. */
struct KivroHttpsRequest {
  const char *url;        /* "https://host[:port]/path?query", already encoded */
  const char *host;       /* optional: the Host header's value; NULL: the URL's */
  const char *login;      /* optional: with password, sent as Authorization: Basic */
  const char *password;   /* with login; may be empty */
  const char *user_agent; /* the User-Agent header's value */
  const char *ca_file;    /* optional: a PEM bundle used instead of the system's store */
  int family;             /* enum KivroHttpsFamily */
  int allow_plain;        /* non-zero: credentials may go over http:// */
  long timeout_ms;        /* the whole transaction; above 0 */
  int closing_fd;         /* -1 or a descriptor that becomes readable at the close */
  int (*closing)(void);   /* optional: non-zero once the close has begun */
  /* optional: waits as poll(2) does, with its arguments and results; it may
   * return 0 early, and the module then looks at the time and waits again.
   * NULL: poll itself. */
  int (*wait)(struct pollfd *fds, nfds_t count, int timeout_ms);
};

/** The caller's buffers for what came back. */
struct KivroHttpsAnswer {
  long status;        /* the HTTP status code; 0 when no answer came */
  char *body;         /* the body, zero-terminated, cut to body_size - 1 bytes */
  size_t body_size;   /* the size of body; above 0 */
  size_t body_length; /* the bytes in body (a NUL byte of the answer counts too) */
  char detail[256];   /* what went wrong, in English, for a diagnosis; empty when nothing did */
};

/** The module's table. */
struct KivroHttpsModule {
  unsigned version; /* KIVRO_HTTPS_INTERFACE_VERSION */
  /** Runs one GET; returns an enum KivroHttpsOutcome. answer is always filled. */
  int (*Get)(const struct KivroHttpsRequest *request, struct KivroHttpsAnswer *answer);
};

/** The type of KIVRO_HTTPS_ENTRY_SYMBOL. */
typedef const struct KivroHttpsModule *(*KivroHttpsEntry)(unsigned version);

#ifdef __cplusplus
}
#endif

#endif /* KIVRO_PLATFORM_HTTPS_HTTPS_MODULE_H */
