#include <unistd.h>

#include <cstdio>

#include "ui/start_up.h"

// The worker thread is never stopped; it ends with the process. The process
// therefore ends here at once, without running static destructors while the
// worker may still be using what they would tear down.
int main(int argc, char **argv) {
  const int code = KivroMain(argc, argv);
  std::fflush(nullptr);
  _exit(code);
}
