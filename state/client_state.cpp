// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/client_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/diagnose.h"

// Holds the process-wide record and the mutex that guards it between threads. FormName and
// FullGroup read the record without locking, so their caller takes StateLock first.
// LoadServiceHost fills ServiceHost without that lock.
ClientStateRecord ClientState{};

char ServiceHost[256] = "localhost";

namespace {

std::mutex state_mutex_;
// One flag per thread, so StateLockHeld answers for the calling thread alone.
thread_local bool state_lock_held_ = false;

}  // namespace

void TakeStateLock() {
  state_mutex_.lock();
  state_lock_held_ = true;
}

void ReleaseStateLock() {
  state_lock_held_ = false;
  state_mutex_.unlock();
}

bool StateLockHeld() { return state_lock_held_; }

void LoadServiceHost() {
  const char *value = std::getenv("KIVRO_SERVICE_HOST");
  if (value == nullptr) {
    CopyText(ServiceHost, "localhost");
    return;
  }
  const std::size_t n = std::strlen(value);
  if (n == 0 || n > kMaxHostNameLength) {
    Diagnose("KIVRO_SERVICE_HOST is %s; using localhost", n == 0 ? "empty" : "longer than a host name may be");
    CopyText(ServiceHost, "localhost");
    return;
  }
  CopyText(ServiceHost, value);
}

// Index 3 picks "30" minutes, giving 1800.
std::uint32_t IntervalSeconds(std::int32_t index) {
  return static_cast<std::uint32_t>(std::atoi(IntervalTable[index])) * 60u;
}

void FormName(char *name) {
  if (ClientState.GroupMode == 1) {
    CopyText(name, kNameSize, ClientState.Group);
    return;
  }
  const std::size_t n = CopyText(name, kNameSize, ClientState.Hostname);
  // The dot overwrites the zero at n; after a 79-character Hostname, 80 bytes remain, enough for a
  // full Domain and its zero.
  name[n] = '.';
  CopyText(name + n + 1, kNameSize - n - 1, ClientState.Domain);
}

const char *FullGroup() {
  const std::size_t shown = std::strlen(ClientState.Group);
  // Only a Group filling all 79 characters can be a cut copy; a shorter one is returned itself.
  const bool cut_copy =
      shown == kTextSize - 1 && std::strncmp(ClientState.ProviderGroup, ClientState.Group, shown) == 0;
  return cut_copy ? ClientState.ProviderGroup : ClientState.Group;
}
