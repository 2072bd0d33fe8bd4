// SPDX-License-Identifier: GPL-2.0-or-later
/* The window watcher of bench/compare's desktop row: it connects to the X
 * server named by DISPLAY, asks for the map notifications of the root
 * window's children and prints one line per top-level window mapped:
 *
 *   <realtime seconds with nanoseconds> <window id>
 *
 * read on the realtime clock the moment the event arrives, flushed at once.
 * The first line is "ready" once the selection is in place.
 *
 * Usage: bench_map_watch   (ends with its X connection or a signal) */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <xcb/xcb.h>

int main(void) {
  int screen_number = 0;
  xcb_connection_t *c = xcb_connect(NULL, &screen_number);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "bench_map_watch: cannot connect to the X server\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  const xcb_window_t root = it.data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_generic_error_t *error = xcb_request_check(c, cookie);
  if (error) {
    fprintf(stderr, "bench_map_watch: cannot watch the root window (error %d)\n", error->error_code);
    free(error);
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  xcb_generic_event_t *event;
  while ((event = xcb_wait_for_event(c)) != NULL) {
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
      struct timespec now;
      clock_gettime(CLOCK_REALTIME, &now);
      const xcb_map_notify_event_t *map = (const xcb_map_notify_event_t *)event;
      printf("%lld.%09ld %u\n", (long long)now.tv_sec, now.tv_nsec, (unsigned)map->window);
      fflush(stdout);
    }
    free(event);
  }
  xcb_disconnect(c);
  return 0;
}
