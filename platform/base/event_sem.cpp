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
  APIRET rc = NO_ERROR;
  ULONG count = 0;
};

}  // namespace

APIRET DosCreateEventSem(PCSZ /*name*/, HEV *phev, ULONG /*flags*/, BOOL initially_posted) {
  if (phev == nullptr) return ERROR_INVALID_PARAMETER;
  SemTable &table = Table();
  std::lock_guard<std::mutex> hold(table.mutex);
  std::size_t slot = 0;
  while (slot < table.sems.size() && table.sems[slot]->open) ++slot;
  if (slot == table.sems.size()) table.sems.push_back(new EventSem);
  EventSem *sem = table.sems[slot];
  Change change{sem};
  ClockWake(
      [](void *c) {
        auto *ch = static_cast<Change *>(c);
        ch->sem->open = true;
        ch->sem->posted = false;
        ch->sem->post_count = 0;
      },
      &change);
  if (initially_posted) DosPostEventSem(static_cast<HEV>(slot + 1));
  *phev = static_cast<HEV>(slot + 1);
  return NO_ERROR;
}

APIRET DosPostEventSem(HEV hev) {
  EventSem *sem = Find(hev);
  if (sem == nullptr) return ERROR_INVALID_HANDLE;
  Change change{sem};
  ClockWake(
      [](void *c) {
        auto *ch = static_cast<Change *>(c);
        if (!ch->sem->open) {
          ch->rc = ERROR_INVALID_HANDLE;
          return;
        }
        ++ch->sem->post_count;
        if (ch->sem->posted) ch->rc = ERROR_ALREADY_POSTED;
        ch->sem->posted = true;
      },
      &change);
  return change.rc;
}

APIRET DosResetEventSem(HEV hev, ULONG *post_count) {
  EventSem *sem = Find(hev);
  if (sem == nullptr || post_count == nullptr) return sem == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER;
  Change change{sem};
  ClockWake(
      [](void *c) {
        auto *ch = static_cast<Change *>(c);
        if (!ch->sem->open) {
          ch->rc = ERROR_INVALID_HANDLE;
          return;
        }
        ch->count = ch->sem->post_count;
        if (!ch->sem->posted) ch->rc = ERROR_ALREADY_RESET;
        ch->sem->posted = false;
        ch->sem->post_count = 0;
      },
      &change);
  *post_count = change.count;
  return change.rc;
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
