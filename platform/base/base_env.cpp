// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/base_env.h"

#include <atomic>

namespace {

std::atomic<BaseEnv *> base_env_{nullptr};

}  // namespace

BaseEnv &DefaultBaseEnv() {
  // Never destroyed: a detached thread may still ask it while the process exits.
  static BaseEnv *env = new BaseEnv;
  return *env;
}

BaseEnv &CurrentBaseEnv() {
  BaseEnv *env = base_env_.load();
  return env != nullptr ? *env : DefaultBaseEnv();
}

void SetBaseEnv(BaseEnv *env) { base_env_.store(env); }
