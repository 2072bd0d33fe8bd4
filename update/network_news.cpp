// SPDX-License-Identifier: GPL-2.0-or-later
#include "update/network_news.h"

#include "platform/base/event_sem.h"
#include "platform/net/net_watch.h"

namespace {

// Posted by NoteNetworkNews, reset by the worker when it takes the news.
HEV NewsSemaphore() {
  static HEV hev = [] {
    HEV created = 0;
    DosCreateEventSem(nullptr, &created, 0, FALSE);
    return created;
  }();
  return hev;
}

}  // namespace

void StartNetworkNews() {
  NewsSemaphore();
  net::StartNetWatch(NoteNetworkNews);
}

void NoteNetworkNews() { DosPostEventSem(NewsSemaphore()); }

bool PauseUntilNews(ULONG ms) {
  if (DosWaitEventSem(NewsSemaphore(), ms) != NO_ERROR) return false;
  return TakeNetworkNews();
}

bool TakeNetworkNews() {
  ULONG posts = 0;
  // Resetting a semaphore that is not posted returns an error, so several posts before one reset
  // count as a single piece of news.
  return DosResetEventSem(NewsSemaphore(), &posts) == NO_ERROR;
}
