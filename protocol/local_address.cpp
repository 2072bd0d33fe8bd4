// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/local_address.h"

#include <cerrno>
#include <cstring>

#include "platform/net/net.h"
#include "platform/net/unique_socket.h"
#include "state/client_state.h"

namespace {

void SetAddressText(char *out, const char *text) {
  StateLockGuard lock;
  CopyText(out, kAddressSize, text);
}

/// Returns result with errno set to error: the error number of the call that
/// failed, or 0 where none did, so the line of the result never names an
/// earlier call's error. The socket's owner keeps it across its close.
UpdateResult Fail(UpdateResult result, int error) {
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

  net::UniqueSocket s(net::socket(AF_INET, SOCK_DGRAM, 0));
  if (!s.valid()) return ResultNoSocket;  // errno is the socket call's
  // A name too long for the field fails with no call: no error number.
  if (std::strlen(name) >= static_cast<std::size_t>(net::kIfNameSize)) return Fail(ResultNoInterfaceStatus, 0);

  net::ifreq record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.name, name, std::strlen(name) + 1);
  if (net::os2_ioctl(s.get(), net::SIOCGIFFLAGS, reinterpret_cast<char *>(&record), sizeof record) < 0)
    return Fail(ResultNoInterfaceStatus, errno);
  if ((record.flags & net::IFF_UP) == 0) return Fail(ResultInterfaceDown, 0);
  if (net::os2_ioctl(s.get(), net::SIOCGIFADDR, reinterpret_cast<char *>(&record), sizeof record) < 0)
    return Fail(ResultNoInterfaceAddress, errno);
  s.Reset();

  // The text is this thread's own until its next conversion.
  const char *text = net::inet_ntoa(record.addr.sin_addr);
  SetAddressText(out, text);
  return ResultOk;
}
