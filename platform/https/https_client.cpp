// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/https/https_client.h"

#include <dlfcn.h>
#include <limits.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/base/module_loader.h"
#include "platform/net/closing.h"
#include "platform/net/net.h"

namespace {

std::mutex load_mutex;
std::atomic<const KivroHttpsModule *> loaded_module{nullptr};

int ProgramClosing() { return net::Closing() ? 1 : 0; }

}  // namespace

bool LoadHttpsModule(char *why, std::size_t why_size) {
  std::lock_guard<std::mutex> lock(load_mutex);
  if (loaded_module.load() != nullptr) return true;
  char path[PATH_MAX];
  if (!LocateProgramFile(KIVRO_HTTPS_MODULE_NAME, path, sizeof path)) {
    std::snprintf(why, why_size, "the module %s is not installed", KIVRO_HTTPS_MODULE_NAME);
    return false;
  }
  // The module binds its own imports at load (it is linked so), so a
  // missing one fails here; the libraries libcurl brings bind on first use,
  // as in any program, where binding every one of their calls at once took
  // a millisecond of the first GET.
  void *handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    std::snprintf(why, why_size, "cannot load the module %s: %s", KIVRO_HTTPS_MODULE_NAME, dlerror());
    return false;
  }
  auto entry = reinterpret_cast<KivroHttpsEntry>(dlsym(handle, KIVRO_HTTPS_ENTRY_SYMBOL));
  const KivroHttpsModule *module = entry != nullptr ? entry(KIVRO_HTTPS_INTERFACE_VERSION) : nullptr;
  if (module == nullptr || module->version != KIVRO_HTTPS_INTERFACE_VERSION || module->Get == nullptr) {
    std::snprintf(why, why_size, "the module %s does not fit this program", KIVRO_HTTPS_MODULE_NAME);
    dlclose(handle);
    return false;
  }
  // Never unloaded: libcurl and GnuTLS keep threads and global state.
  loaded_module.store(module);
  return true;
}

bool HttpsModuleLoaded() { return loaded_module.load() != nullptr; }

int HttpsGet(const KivroHttpsRequest &request, KivroHttpsAnswer *answer) {
  net::CheckNoLockHeld("HttpsGet");
  if (answer == nullptr) return KIVRO_HTTPS_BAD_REQUEST;
  if (!LoadHttpsModule(answer->detail, sizeof answer->detail)) {
    answer->status = 0;
    answer->body_length = 0;
    if (answer->body != nullptr && answer->body_size > 0) answer->body[0] = '\0';
    return kHttpsNoModule;
  }
  KivroHttpsRequest ours = request;
  if (ours.timeout_ms <= 0) ours.timeout_ms = net::TransactionTimeoutMs();
  if (ours.closing_fd < 0 && ours.closing == nullptr) {
    ours.closing_fd = net::ClosingDescriptor();
    ours.closing = ProgramClosing;
  }
  // On the UI thread the hook keeps the windows drawn and takes the close.
  if (ours.wait == nullptr) ours.wait = net::ThreadWaitHook();
  return loaded_module.load()->Get(&ours, answer);
}

const char *HttpsOutcomeName(int outcome) {
  switch (outcome) {
    case KIVRO_HTTPS_OK: return "answered";
    case KIVRO_HTTPS_BODY_TOO_LONG: return "answer too long";
    case KIVRO_HTTPS_BAD_REQUEST: return "request not sendable";
    case KIVRO_HTTPS_PLAIN_REFUSED: return "credentials refused over plain http";
    case KIVRO_HTTPS_NO_SUCH_HOST: return "no such host";
    case KIVRO_HTTPS_CONNECT_FAILED: return "connection failed";
    case KIVRO_HTTPS_TIMED_OUT: return "timed out";
    case KIVRO_HTTPS_CLOSING: return "cut by the close";
    case KIVRO_HTTPS_CERT_EXPIRED: return "certificate expired";
    case KIVRO_HTTPS_CERT_NOT_YET_VALID: return "certificate not yet valid";
    case KIVRO_HTTPS_CERT_UNKNOWN_ISSUER: return "certificate of an unknown issuer";
    case KIVRO_HTTPS_CERT_WRONG_NAME: return "certificate for another name";
    case KIVRO_HTTPS_CERT_INVALID: return "certificate refused";
    case KIVRO_HTTPS_TLS_FAILED: return "TLS handshake failed";
    case KIVRO_HTTPS_CA_FILE_UNUSABLE: return "CA file unusable";
    case KIVRO_HTTPS_PROXY_FAILED: return "proxy failed";
    case KIVRO_HTTPS_TRANSFER_FAILED: return "transfer failed";
    case KIVRO_HTTPS_NO_MEMORY: return "out of memory";
    case kHttpsNoModule: return "HTTPS module missing";
    default: return "unknown outcome";
  }
}
