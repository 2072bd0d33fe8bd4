// SPDX-License-Identifier: GPL-2.0-or-later
// One base environment installed for a scope, and the one in force before
// put back when the object goes, on every exit of a test.
#pragma once

#include "platform/base/base_env.h"

class ScopedBaseEnv {
 public:
  /// Installs env with SetBaseEnv (nullptr: the default).
  /// REQUIRES: env outlives the object, and waits begun under it.
  explicit ScopedBaseEnv(BaseEnv *env) : before_(&CurrentBaseEnv()) { SetBaseEnv(env); }
  ~ScopedBaseEnv() { SetBaseEnv(before_); }
  ScopedBaseEnv(const ScopedBaseEnv &) = delete;
  ScopedBaseEnv &operator=(const ScopedBaseEnv &) = delete;

 private:
  BaseEnv *before_;
};
