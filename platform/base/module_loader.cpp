// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/base/module_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// dlopen handles are pointers; the program speaks 32-bit module handles. A
// handle is the index into this table plus one.
std::mutex modules_mutex_;
std::vector<void *> modules_;

// The folder of the running executable, without a trailing slash; empty when
// /proc/self/exe cannot be read.
bool ExecutableFolder(char *out, std::size_t size) {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  exe[n] = '\0';
  char *slash = std::strrchr(exe, '/');
  if (slash == nullptr) return false;
  *slash = '\0';
  if (std::strlen(exe) + 1 > size) return false;
  std::strcpy(out, exe[0] ? exe : "/");
  return true;
}

bool IsRegularFile(const char *path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A plain file name: not empty, no folder part, not "." or "..".
bool IsPlainName(const char *name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strchr(name, '/') != nullptr) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool TryFolder(const char *folder, const char *name, char *path, std::size_t size) {
  char candidate[PATH_MAX];
  const int n = std::snprintf(candidate, sizeof candidate, "%s/%s", folder, name);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof candidate) return false;
  if (!IsRegularFile(candidate)) return false;
  if (static_cast<std::size_t>(n) + 1 > size) return false;
  std::memcpy(path, candidate, static_cast<std::size_t>(n) + 1);
  return true;
}

void ReportFailingPart(PSZ failing_part, ULONG size, const char *what) {
  if (failing_part == nullptr || size == 0) return;
  std::snprintf(failing_part, size, "%s", what);
}

}  // namespace

bool LocateProgramFile(const char *name, char *path, std::size_t size) {
  if (!IsPlainName(name) || path == nullptr || size == 0) return false;
  char folder[PATH_MAX];
  if (ExecutableFolder(folder, sizeof folder)) {
    if (TryFolder(folder, name, path, size)) return true;
    // An installed program finds its folders beside its own bin/, wherever the
    // tree was installed (cmake --install --prefix may differ from the build's).
    char installed[PATH_MAX];
    for (const char *relative : {KIVRO_RELATIVE_LIBDIR, KIVRO_RELATIVE_DATADIR}) {
      if (std::snprintf(installed, sizeof installed, "%s/../%s", folder, relative) <
              static_cast<int>(sizeof installed) &&
          TryFolder(installed, name, path, size))
        return true;
    }
  }
  if (TryFolder(KIVRO_INSTALL_LIBDIR, name, path, size)) return true;
  return TryFolder(KIVRO_INSTALL_DATADIR, name, path, size);
}

APIRET DosLoadModule(PSZ failing_part, ULONG size, PCSZ name, HMODULE *phmod) {
  if (phmod == nullptr) return ERROR_INVALID_HANDLE;
  *phmod = 0;
  if (!IsPlainName(name)) {
    ReportFailingPart(failing_part, size, name ? name : "");
    return ERROR_INVALID_NAME;
  }
  char path[PATH_MAX];
  if (!LocateProgramFile(name, path, sizeof path)) {
    ReportFailingPart(failing_part, size, name);
    return ERROR_FILE_NOT_FOUND;
  }
  // The program's modules bind their own imports at load (they are linked
  // so), which is what a load must check; the libraries they bring bind on
  // first use, as in any program. Binding all of those at once (Qt's
  // dependencies for the display module) took a millisecond of the start.
  void *handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    ReportFailingPart(failing_part, size, name);
    return ERROR_MOD_NOT_FOUND;
  }
  std::lock_guard<std::mutex> hold(modules_mutex_);
  for (std::size_t i = 0; i < modules_.size(); ++i) {
    if (modules_[i] == nullptr) {
      modules_[i] = handle;
      *phmod = static_cast<HMODULE>(i + 1);
      return NO_ERROR;
    }
  }
  modules_.push_back(handle);
  *phmod = static_cast<HMODULE>(modules_.size());
  return NO_ERROR;
}

APIRET DosQueryProcAddr(HMODULE hmod, ULONG /*ordinal*/, PCSZ name, void **address) {
  if (address == nullptr) return ERROR_INVALID_HANDLE;
  *address = nullptr;
  void *handle = nullptr;
  {
    std::lock_guard<std::mutex> hold(modules_mutex_);
    if (hmod == 0 || hmod > modules_.size() || modules_[hmod - 1] == nullptr) {
      return ERROR_INVALID_HANDLE;
    }
    handle = modules_[hmod - 1];
  }
  if (name == nullptr || name[0] == '\0') return ERROR_PROC_NOT_FOUND;
  void *symbol = dlsym(handle, name);
  if (symbol == nullptr) return ERROR_PROC_NOT_FOUND;
  *address = symbol;
  return NO_ERROR;
}

APIRET DosFreeModule(HMODULE hmod) {
  void *handle = nullptr;
  {
    std::lock_guard<std::mutex> hold(modules_mutex_);
    if (hmod == 0 || hmod > modules_.size() || modules_[hmod - 1] == nullptr) {
      return ERROR_INVALID_HANDLE;
    }
    handle = modules_[hmod - 1];
    modules_[hmod - 1] = nullptr;
  }
  dlclose(handle);
  return NO_ERROR;
}
