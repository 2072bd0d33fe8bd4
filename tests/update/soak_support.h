// SPDX-License-Identifier: GPL-2.0-or-later
// What the soaks share: what they measure of their own process (resident
// memory and open descriptors, and whether a sanitizer's allocator, whose
// resident memory says nothing of leaks, is in), and the Status page's
// taking in of a manual update's result.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/base/clock.h"
#include "state/client_state.h"
#include "state/settings.h"
#include "state/update_result.h"
#include "tests/support/test_clock.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

/// The process's resident memory in kB, 0 when it cannot be read.
inline long ResidentKb() {
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  long size = 0, resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

/// The process's open descriptors (the listing's own among them).
inline int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

/// What the Status page does with a manual update's result: a success
/// records the address and the time, a failure stops background updating;
/// then the settings are saved.
inline void TakeInManualResult(UpdateResult result) {
  ULONG now = 0;
  const bool clock_read = DosQuerySysInfo(QSV_TIME_LOW, QSV_TIME_LOW, &now, sizeof now) == NO_ERROR;
  {
    StateLockGuard hold;
    if (IsUpdateSuccess(result)) {
      CopyText(ClientState.LastIP, ClientState.CurrentAddress);
      ClientState.LastUpdate = clock_read ? static_cast<std::int32_t>(now) : 0;
    } else {
      ClientState.LastUpdate = 0;
    }
    ClientState.SettingsChanged = 0;
  }
  SaveSettings();
}

/// Moves the worker off the test clock before the process ends, so the
/// clock is never destroyed under a sleeper: one more check runs on the
/// system clock (background updating on, a stored success), and its post,
/// counted in results as dispatch delivers it, tells that the worker has
/// left the test clock's sleep for a real one. False when no post came
/// within guard_ms.
inline bool MoveWorkerToSystemClock(HWND status_page, const int &results, const std::function<void()> &dispatch,
                                    int guard_ms) {
  {
    StateLockGuard hold;
    ClientState.Daemon = 1;
    ClientState.LastUpdate = 1;
    ClientState.hwndStatusPage = status_page;
  }
  const int before = results;
  UseSystemClock();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
  while (results == before && std::chrono::steady_clock::now() < deadline) {
    dispatch();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return results != before;
}
