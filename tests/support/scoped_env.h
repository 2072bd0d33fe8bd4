// SPDX-License-Identifier: GPL-2.0-or-later
// One environment variable set or removed for a scope, and put back as it
// was when the object goes.
#pragma once

#include <string>

class ScopedEnv {
 public:
  /// Sets name to value, or removes it when value is null.
  ScopedEnv(const std::string &name, const char *value);
  /// Leaves name as it is, to be put back when the object goes whatever the
  /// scope sets it to meanwhile.
  explicit ScopedEnv(const std::string &name);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_;
  bool had_value_ = false;
  std::string old_value_;
};
