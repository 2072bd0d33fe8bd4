// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/capabilities.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Narrows the calling thread's effective capabilities for an object's lifetime: the constructor
// saves both 32-bit words before clearing bits, and the destructor writes them back.
bool Get(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, data) == 0;
}

bool Set(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

WithoutCapabilities::WithoutCapabilities(std::initializer_list<int> capabilities) {
  __user_cap_data_struct data[2] = {};
  if (!Get(data)) return;
  effective_[0] = data[0].effective;
  effective_[1] = data[1].effective;
  // Capability 33, for example, is bit 1 of word 1. Permitted bits stay set, without which the
  // kernel would refuse to raise the effective ones again.
  for (const int capability : capabilities) data[capability / 32].effective &= ~(1u << (capability % 32));
  ok_ = Set(data);
}

WithoutCapabilities::~WithoutCapabilities() {
  __user_cap_data_struct data[2] = {};
  // Read afresh so that capset gets the current permitted and inheritable sets back unchanged.
  if (!Get(data)) return;
  data[0].effective = effective_[0];
  data[1].effective = effective_[1];
  Set(data);
}
