// SPDX-License-Identifier: GPL-2.0-or-later
// The TCP/IP socket interface: POSIX sockets under the platform's names.
//
// Everything lives in namespace net so the names (socket, connect, send, recv,
// gethostbyname) do not collide with the C library's. Sockets are blocking as
// the program sees them; inside, every wait is a poll bounded by the calling
// thread's transaction deadline:
//
//   - gethostbyname starts a new deadline on the calling thread:
//     KIVRO_NET_TIMEOUT seconds (default 30, fractions allowed) from now on a
//     monotonic clock. The resolution itself, and every connect, send and recv
//     that follow on the same thread until the next soclose (or a failed
//     resolution), wait at most until that one deadline, so a peer that trickles a byte a second cannot hold a
//     transaction past it.
//   - A connect, send or recv made with no deadline running (no resolution
//     since the last soclose on this thread) gets a deadline of its own.
//   - Past the deadline a resolution finds no entry, a connect fails with
//     SOCETIMEDOUT and a send or recv fails with SOCEWOULDBLOCK.
//   - Once the program's close begins (closing.h), every wait ends at once
//     and every call fails at once with SOCEINTR: a resolution finds no entry.
//
// Name resolutions run on at most two threads of the layer's own, so lookups
// that a name server never answers hold two threads at most; a resolution
// that finds both held waits for one until its deadline.
//
// The two command names are the platform's; a file that includes this header
// must not include <sys/ioctl.h> before it (that header defines Linux's
// numbers under the same names as macros).
//
// Thread rules: every call is thread-safe. sock_errno, the host entry of
// gethostbyname, the text of inet_ntoa and the deadline are per thread.
// SetBlockingCheck and SetSocketEnv may be called from any thread; the change
// is seen by calls that start after it.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>

namespace net {

// Socket error numbers as the platform reports them through sock_errno.
inline constexpr int SOCBASEERR = 10000;
inline constexpr int SOCEPERM = 10001;
inline constexpr int SOCENOENT = 10002;
inline constexpr int SOCEINTR = 10004;
inline constexpr int SOCEIO = 10005;
inline constexpr int SOCENXIO = 10006;
inline constexpr int SOCEBADF = 10009;
inline constexpr int SOCEACCES = 10013;
inline constexpr int SOCEFAULT = 10014;
inline constexpr int SOCENODEV = 10019;
inline constexpr int SOCEINVAL = 10022;
inline constexpr int SOCEMFILE = 10024;
inline constexpr int SOCEPIPE = 10032;
inline constexpr int SOCEWOULDBLOCK = 10035;
inline constexpr int SOCEINPROGRESS = 10036;
inline constexpr int SOCEALREADY = 10037;
inline constexpr int SOCENOTSOCK = 10038;
inline constexpr int SOCEMSGSIZE = 10040;
inline constexpr int SOCEPROTONOSUPPORT = 10043;
inline constexpr int SOCEOPNOTSUPP = 10045;
inline constexpr int SOCEAFNOSUPPORT = 10047;
inline constexpr int SOCEADDRINUSE = 10048;
inline constexpr int SOCEADDRNOTAVAIL = 10049;
inline constexpr int SOCENETDOWN = 10050;
inline constexpr int SOCENETUNREACH = 10051;
inline constexpr int SOCENETRESET = 10052;
inline constexpr int SOCECONNABORTED = 10053;
inline constexpr int SOCECONNRESET = 10054;
inline constexpr int SOCENOBUFS = 10055;
inline constexpr int SOCEISCONN = 10056;
inline constexpr int SOCENOTCONN = 10057;
inline constexpr int SOCESHUTDOWN = 10058;
inline constexpr int SOCETIMEDOUT = 10060;
inline constexpr int SOCECONNREFUSED = 10061;
inline constexpr int SOCEHOSTDOWN = 10064;
inline constexpr int SOCEHOSTUNREACH = 10065;
/// Linux errors without a counterpart above are reported as this plus errno.
inline constexpr int SOCEOTHER = 11000;

// Interface queries of os2_ioctl, with the platform's command numbers.
inline constexpr unsigned long SIOCGIFFLAGS = 0x6911;
inline constexpr unsigned long SIOCGIFADDR = 0x690D;
inline constexpr std::uint16_t IFF_UP = 0x1;
inline constexpr int kIfNameSize = 16;

/// The platform's 32-byte interface request record: a 16-byte name field and
/// 16 bytes that the queries fill (the flags word, or an IPv4 socket address).
struct ifreq {
  char name[kIfNameSize];
  union {
    std::uint16_t flags;
    sockaddr_in addr;
    unsigned char raw[16];
  };
};
static_assert(sizeof(ifreq) == 32, "the interface request record is 32 bytes");

/// Resolves name to its IPv4 addresses and starts the calling thread's
/// transaction deadline. Within a ResolutionScope of the calling thread, a
/// name it resolved already gives the same addresses again without asking
/// anyone; outside one every call resolves anew. A numeric name, or one in the
/// hosts file when the name service switch asks that file first, is resolved
/// on the calling thread; any other name goes to getaddrinfo (AF_INET) on the
/// resolver thread, waited for until the deadline. Returns a per-thread host
/// entry whose h_addr_list holds 4-byte addresses in network byte order, valid
/// until this thread's next call; nullptr when the name has no IPv4 address or
/// the deadline passed first. Only successes are kept.
/// REQUIRES: name is zero-terminated.
hostent *gethostbyname(const char *name);

/// One check of the service: while it lives, the calling thread's
/// resolutions are kept, so the check's queries and its update resolve the
/// service's host once; when it ends they are forgotten, so the next check
/// (or a manual update, which opens none) sees a changed hosts file or name
/// server at once. Scopes may nest; the outermost decides.
class ResolutionScope {
 public:
  ResolutionScope();
  ~ResolutionScope();
  ResolutionScope(const ResolutionScope &) = delete;
  ResolutionScope &operator=(const ResolutionScope &) = delete;
};

/// Forgets the calling thread's kept resolution: its next gethostbyname
/// resolves anew.
void ForgetResolutions();

/// How many resolutions were handed to the resolver thread so far. For tests.
long ResolverHandOffs();

/// socket(2) with close-on-exec. A socket number, or -1 with sock_errno set.
int socket(int domain, int type, int protocol);

/// Connects within the deadline. 0, or -1 with sock_errno set (SOCETIMEDOUT
/// when the deadline passed).
int connect(int s, const sockaddr *address, int length);

/// Sends up to length bytes within the deadline; may take fewer. The count
/// taken, or -1 with sock_errno set (SOCEWOULDBLOCK when the deadline passed).
/// A peer that has gone away never raises SIGPIPE.
int send(int s, const char *data, int length, int flags);

/// Receives up to length bytes within the deadline. The count, 0 when the peer
/// closed the stream, or -1 with sock_errno set (SOCEWOULDBLOCK when the
/// deadline passed).
int recv(int s, char *buffer, int length, int flags);

/// Closes the socket and ends the thread's running deadline.
int soclose(int s);

/// The calling thread's last socket error number.
int sock_errno();

/// The 16-bit value in network byte order.
std::uint16_t bswap(std::uint16_t value);

/// Interface queries: SIOCGIFFLAGS fills record->flags, SIOCGIFADDR fills
/// record->addr, for the interface named in record->name. 0, or -1 with
/// sock_errno set (an unknown command, a length below 32 or a name field
/// without its zero byte give SOCEINVAL).
int os2_ioctl(int s, unsigned long command, char *record, int length);

/// The dotted-decimal text of a 4-byte address, in a per-thread buffer valid
/// until this thread's next call.
const char *inet_ntoa(in_addr address);

/// The deadline length in milliseconds, read from KIVRO_NET_TIMEOUT: a
/// positive number of seconds, fractions allowed; anything else gives 30
/// seconds and one message on standard error per bad value.
long TransactionTimeoutMs();

/// When held is set and returns true at the start of a blocking call
/// (gethostbyname, connect, send, recv, and a provider's HTTPS GET through
/// CheckNoLockHeld), the call writes a message to standard error and aborts
/// the process. The program passes StateLockHeld, so no lock is ever held
/// across a network operation. nullptr: no check.
void SetBlockingCheck(bool (*held)());

/// The same check for network work done outside this layer (the HTTPS
/// module's transfers); call names it in the message.
void CheckNoLockHeld(const char *call);

/// A wait in place of poll(2), with its arguments and results: until one of
/// the descriptors is ready for its events (setting revents) or timeout_ms
/// passed. It may also return 0 early: the caller looks at the time and
/// waits again.
using WaitHook = int (*)(pollfd *fds, nfds_t count, int timeout_ms);

/// Makes every wait of the calling thread's network calls (the resolution,
/// connect, send, recv) go through hook; nullptr: poll itself. The UI thread
/// passes one that keeps the windows drawn while a manual update waits on the
/// network. Other threads are not affected.
void SetThreadWaitHook(WaitHook hook);

/// The calling thread's hook; nullptr when it has none. The HTTPS module's
/// waits take it, so a provider's transfer waits as a transaction does.
WaitHook ThreadWaitHook();

/// The operating-system side of send and recv, as one seam a test can
/// override. The default waits within the deadline and calls the system.
/// An override reports a failure by returning -1 (or 0 for a send) after
/// SetSockErrno; it may forward to DefaultSocketEnv() for the real call.
class SocketEnv {
 public:
  virtual ~SocketEnv() = default;
  virtual int Send(int s, const char *data, int length, int flags);
  virtual int Recv(int s, char *buffer, int length, int flags);
};

/// The default environment.
SocketEnv &DefaultSocketEnv();

/// Replaces the environment that send and recv use (nullptr: the default).
/// REQUIRES: env outlives its use.
void SetSocketEnv(SocketEnv *env);

/// Sets the calling thread's socket error number (for SocketEnv overrides).
void SetSockErrno(int error);

}  // namespace net
