// UpdateWorker: the program's one background thread.
//
// At its start it detects the address from the three sources, falls back to a
// source that answered, and sets CurrentAddress. Then it wakes once a minute;
// when background updating is on and the interval has passed since the last
// successful update, it detects again and updates the name when the address or
// the account settings changed. It touches windows only by posting WM_USER to
// the Host and Status pages.
// Thread rules: runs on its own thread for the life of the process; reaches
// ClientState only under StateLock, never holding it across a query, an update,
// a post or a sleep.
#pragma once

#include "platform/base/platform_types.h"

/// The thread procedure; param is ignored. Never returns.
void UpdateWorker(ULONG param);

/// One wake-up of the loop: the check made when the interval has passed.
/// UpdateWorker calls it between its pauses; tests call it to step the loop.
void UpdateWorkerWakeUp();

/// The work done once at thread start, before the loop.
void UpdateWorkerStart();
