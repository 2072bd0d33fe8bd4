// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/interfaces.h"

#include <net/if.h>

#include <cstring>

// Copies usable names out of a list the C library allocates, stopping at its zero-index end entry
// or at max; a failed listing returns 0.
int ListInterfaceNames(char (*names)[kInterfaceNameSize], int max) {
  struct if_nameindex *list = if_nameindex();
  if (list == nullptr) return 0;
  int count = 0;
  for (const struct if_nameindex *entry = list; entry->if_index != 0 && count < max; ++entry) {
    if (entry->if_name == nullptr) continue;
    const std::size_t n = std::strlen(entry->if_name);
    // At size 16, a 15-character name just fits with its zero.
    if (n == 0 || n >= kInterfaceNameSize) continue;
    std::memcpy(names[count], entry->if_name, n + 1);
    ++count;
  }
  if_freenameindex(list);
  return count;
}
