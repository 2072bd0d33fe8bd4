#include "protocol/local_address.h"

#include <cerrno>
#include <cstring>

#include "platform/net/net.h"
#include "state/client_state.h"

namespace {

void SetAddressText(char *out, const char *text) {
  StateLockGuard lock;
  CopyText(out, kAddressSize, text);
}

/// Closes the query's socket and returns result with errno set to error: the
/// error number of the call that failed, or 0 where none did, so the line of
/// the result never names an earlier call's error.
UpdateResult CloseAndFail(int s, UpdateResult result, int error) {
  net::soclose(s);
  errno = error;
  return result;
}

}  // namespace

UpdateResult QueryLocalAddress(char *out, const char *device) {
  SetAddressText(out, NoAddress);

  // The name field holds 15 characters and its zero; a longer name is refused
  // rather than cut, so it never names another interface.
  char name[net::kIfNameSize + 1];
  {
    StateLockGuard lock;
    const std::size_t n = strnlen(device, sizeof name - 1);
    std::memcpy(name, device, n);
    name[n] = '\0';
  }

  const int s = net::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return ResultNoSocket;  // errno is the socket call's
  // A name too long for the field fails with no call: no error number.
  if (std::strlen(name) >= static_cast<std::size_t>(net::kIfNameSize))
    return CloseAndFail(s, ResultNoInterfaceStatus, 0);

  net::ifreq record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.name, name, std::strlen(name) + 1);
  if (net::os2_ioctl(s, net::SIOCGIFFLAGS, reinterpret_cast<char *>(&record), sizeof record) < 0)
    return CloseAndFail(s, ResultNoInterfaceStatus, errno);
  if ((record.flags & net::IFF_UP) == 0) return CloseAndFail(s, ResultInterfaceDown, 0);
  if (net::os2_ioctl(s, net::SIOCGIFADDR, reinterpret_cast<char *>(&record), sizeof record) < 0)
    return CloseAndFail(s, ResultNoInterfaceAddress, errno);
  net::soclose(s);

  // The text is this thread's own until its next conversion.
  const char *text = net::inet_ntoa(record.addr.sin_addr);
  SetAddressText(out, text);
  return ResultOk;
}
