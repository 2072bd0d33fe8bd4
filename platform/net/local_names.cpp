// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/local_names.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

namespace net::internal {
namespace {

constexpr char kHostsFile[] = "/etc/hosts";
constexpr char kSwitchFile[] = "/etc/nsswitch.conf";
constexpr char kSpace[] = " \t\r\n";

// Numeric forms as getaddrinfo reads them (dotted quad and its shorter forms),
// without asking any name service.
int ResolveNumeric(const char *name, in_addr *addresses) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo *list = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &list) != 0) return 0;
  int count = 0;
  if (list != nullptr && list->ai_family == AF_INET && list->ai_addr != nullptr) {
    addresses[0] = reinterpret_cast<const sockaddr_in *>(list->ai_addr)->sin_addr;
    count = 1;
  }
  ::freeaddrinfo(list);
  return count;
}

// True when the switch's "hosts:" line names the hosts file first. Without the
// file, the C library's default asks DNS first: false.
bool HostsFileFirst(const char *switch_conf) {
  std::FILE *f = std::fopen(switch_conf, "re");
  if (f == nullptr) return false;
  char line[512];
  bool first = false;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char *p = line + std::strspn(line, kSpace);
    if (std::strncmp(p, "hosts:", 6) != 0) continue;
    p += 6;
    p += std::strspn(p, kSpace);
    const std::size_t length = std::strcspn(p, kSpace);
    first = length == 5 && std::strncmp(p, "files", 5) == 0;
    break;
  }
  std::fclose(f);
  return first;
}

// Every IPv4 line of the hosts file that names name (as its name or an alias,
// without regard to case), in the file's order.
int ResolveFromHosts(const char *name, const char *hosts, in_addr *addresses, int capacity) {
  std::FILE *f = std::fopen(hosts, "re");
  if (f == nullptr) return 0;
  char line[1024];
  int count = 0;
  while (count < capacity && std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strchr(line, '\n') == nullptr && !std::feof(f)) {
      // A line longer than the buffer: skip the rest of it rather than read
      // its tail as a line of its own.
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
    }
    char *comment = std::strchr(line, '#');
    if (comment != nullptr) *comment = '\0';
    char *save = nullptr;
    const char *address_text = strtok_r(line, kSpace, &save);
    in_addr address;
    if (address_text == nullptr || ::inet_pton(AF_INET, address_text, &address) != 1) continue;
    for (const char *n = strtok_r(nullptr, kSpace, &save); n != nullptr; n = strtok_r(nullptr, kSpace, &save)) {
      if (strcasecmp(n, name) == 0) {
        addresses[count++] = address;
        break;
      }
    }
  }
  std::fclose(f);
  return count;
}

}  // namespace

int ResolveLocallyWith(const char *name, const char *hosts, const char *switch_conf, in_addr *addresses, int capacity) {
  if (capacity <= 0 || name[0] == '\0') return 0;
  const int numeric = ResolveNumeric(name, addresses);
  if (numeric > 0) return numeric;
  if (!HostsFileFirst(switch_conf)) return 0;
  return ResolveFromHosts(name, hosts, addresses, capacity);
}

int ResolveLocally(const char *name, in_addr *addresses, int capacity) {
  return ResolveLocallyWith(name, kHostsFile, kSwitchFile, addresses, capacity);
}

}  // namespace net::internal
