// SPDX-License-Identifier: GPL-2.0-or-later
// update-service: the reference update service for the client's demo and tests.
#include <cstdio>
#include <string>

#include "tools/update-service/options.h"
#include "tools/update-service/service_main.h"

int main(int argc, char **argv) {
  std::string error;
  const auto options = ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "update-service: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return options->hash_password ? RunHashPassword(*options) : RunService(*options);
}
