// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/event_sem.h"

#include <mutex>
#include <vector>

#include "platform/base/clock_wait.h"

namespace {

// The state of one semaphore, read and written only under the wait ground's lock
// (through ClockWake and the woken test of ClockWaitFor).
struct EventSem {
  bool open = false;
  bool posted = false;
  ULONG post_count = 0;
};

// Semaphores live for the process; a handle is its index plus one. A
// closed slot is used again.
struct SemTable {
  std::mutex mutex;  // guards the table's shape, not the semaphores' state
  std::vector<EventSem *> sems;
};

// Never destroyed: a thread may still wait on a semaphore while the process exits.
SemTable &Table() {
  static SemTable *table = new SemTable;
  return *table;
}

EventSem *Find(HEV hev) {
  SemTable &table = Table();
  std::lock_guard<std::mutex> hold(table.mutex);
  if (hev == 0 || hev > table.sems.size()) return nullptr;
  return table.sems[hev - 1];
}

struct Change {
  EventSem *sem;
  APIRET (*apply)(EventSem &sem, ULONG *count) = nullptr;
  APIRET rc = NO_ERROR;
  ULONG count = 0;
};

// Applies apply to the semaphore hev names, under the wait ground's lock, when
// it is open; *count (if given) receives what apply left in the change's count.
// ERROR_INVALID_HANDLE for a handle that names no open semaphore.
APIRET ChangeOpenSem(HEV hev, APIRET (*apply)(EventSem &sem, ULONG *count), ULONG *count) {
  EventSem *sem = Find(hev);
  if (sem == nullptr) return ERROR_INVALID_HANDLE;
  Change change{sem, apply};
  ClockWake(
      [](void *c) {
        auto *ch = static_cast<Change *>(c);
        ch->rc = ch->sem->open ? ch->apply(*ch->sem, &ch->count) : ERROR_INVALID_HANDLE;
      },
      &change);
  if (count != nullptr) *count = change.count;
  return change.rc;
}

APIRET PostSem(EventSem &sem, ULONG * /*count*/) {
  ++sem.post_count;
  const APIRET rc = sem.posted ? ERROR_ALREADY_POSTED : NO_ERROR;
  sem.posted = true;
  return rc;
}

APIRET ResetSem(EventSem &sem, ULONG *count) {
  *count = sem.post_count;
  const APIRET rc = sem.posted ? NO_ERROR : ERROR_ALREADY_RESET;
  sem.posted = false;
  sem.post_count = 0;
  return rc;
}

}  // namespace

APIRET DosCreateEventSem(PCSZ /*name*/, HEV *phev, ULONG /*flags*/, BOOL initially_posted) {
  if (phev == nullptr) return ERROR_INVALID_PARAMETER;
  SemTable &table = Table();
  std::lock_guard<std::mutex> hold(table.mutex);
  std::size_t slot = 0;
  while (slot < table.sems.size() && table.sems[slot]->open) ++slot;
  if (slot == table.sems.size()) table.sems.push_back(new EventSem);
  EventSem *sem = table.sems[slot];
  // Posted at once as one post would leave it: a post through DosPostEventSem
  // here would take the table's lock a second time.
  Change change{sem};
  change.count = initially_posted ? 1 : 0;
  ClockWake(
      [](void *c) {
        auto *ch = static_cast<Change *>(c);
        ch->sem->open = true;
        ch->sem->posted = ch->count != 0;
        ch->sem->post_count = ch->count;
      },
      &change);
  *phev = static_cast<HEV>(slot + 1);
  return NO_ERROR;
}

APIRET DosPostEventSem(HEV hev) { return ChangeOpenSem(hev, PostSem, nullptr); }

APIRET DosResetEventSem(HEV hev, ULONG *post_count) {
  if (post_count == nullptr) return Find(hev) == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER;
  return ChangeOpenSem(hev, ResetSem, post_count);
}

APIRET DosWaitEventSem(HEV hev, ULONG timeout_ms) {
  EventSem *sem = Find(hev);
  if (sem == nullptr) return ERROR_INVALID_HANDLE;
  const auto posted = [](void *s) { return static_cast<EventSem *>(s)->posted; };
  for (;;) {
    const ULONG span = timeout_ms == SEM_INDEFINITE_WAIT ? 24u * 3600u * 1000u : timeout_ms;
    if (ClockWaitFor(span, posted, sem)) return NO_ERROR;
    if (timeout_ms != SEM_INDEFINITE_WAIT) return ERROR_TIMEOUT;
  }
}

APIRET DosCloseEventSem(HEV hev) {
  EventSem *sem = Find(hev);
  if (sem == nullptr) return ERROR_INVALID_HANDLE;
  Change change{sem};
  ClockWake([](void *c) { static_cast<Change *>(c)->sem->open = false; }, &change);
  return NO_ERROR;
}
