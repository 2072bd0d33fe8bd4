#include "protocol/local_address.h"

#include <cstring>

#include "platform/net/net.h"
#include "state/client_state.h"

namespace {

void SetAddressText(char *out, const char *text) {
  StateLockGuard lock;
  CopyText(out, kAddressSize, text);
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
  if (s < 0) return ResultNoSocket;
  if (std::strlen(name) >= static_cast<std::size_t>(net::kIfNameSize)) {
    net::soclose(s);
    return ResultNoInterfaceStatus;
  }

  net::ifreq record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.name, name, std::strlen(name) + 1);
  if (net::os2_ioctl(s, net::SIOCGIFFLAGS, reinterpret_cast<char *>(&record), sizeof record) < 0) {
    net::soclose(s);
    return ResultNoInterfaceStatus;
  }
  if ((record.flags & net::IFF_UP) == 0) {
    net::soclose(s);
    return ResultInterfaceDown;
  }
  if (net::os2_ioctl(s, net::SIOCGIFADDR, reinterpret_cast<char *>(&record), sizeof record) < 0) {
    net::soclose(s);
    return ResultNoInterfaceAddress;
  }
  net::soclose(s);

  // The text is this thread's own until its next conversion.
  const char *text = net::inet_ntoa(record.addr.sin_addr);
  SetAddressText(out, text);
  return ResultOk;
}
