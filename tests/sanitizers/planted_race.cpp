// SPDX-License-Identifier: GPL-2.0-or-later
// A data race on purpose: two threads increment one plain counter. Under the
// thread sanitizer this program must be reported; the CTest entry that runs it
// expects the report, so a suppression or a build without the sanitizer can
// never pass silently for the real tests.
#include <cstdio>
#include <thread>

namespace {

long counter = 0;

void Bump() {
  for (int i = 0; i < 100000; ++i) counter = counter + 1;
}

}  // namespace

int main() {
  std::thread a(Bump);
  std::thread b(Bump);
  a.join();
  b.join();
  std::printf("counter %ld\n", counter);
  return 0;
}
