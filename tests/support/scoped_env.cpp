// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/scoped_env.h"

#include <stdlib.h>

ScopedEnv::ScopedEnv(const std::string &name) : name_(name) {
  if (const char *old = getenv(name.c_str())) {
    // Kept apart from the value, so a variable that was set but empty comes back as set, not
    // removed.
    had_value_ = true;
    old_value_ = old;
  }
}

// Delegating first saves the old value before it is overwritten.
ScopedEnv::ScopedEnv(const std::string &name, const char *value) : ScopedEnv(name) {
  if (value != nullptr)
    setenv(name.c_str(), value, 1);
  else
    unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (had_value_)
    setenv(name_.c_str(), old_value_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}
