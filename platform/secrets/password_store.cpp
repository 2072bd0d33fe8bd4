// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/secrets/password_store.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/diagnose.h"
#include "platform/base/module_loader.h"
#include "platform/secrets/file_store.h"
#include "platform/secrets/secret_service_module.h"

namespace {

// The forced Secret Service when it cannot be used. It refuses every call,
// saying why, instead of falling back to the file: a password read from or
// written to the file would not be the one kept in the Secret Service.
class UnavailableStore : public PasswordStore {
 public:
  void SetReason(const char *why) { std::snprintf(why_, sizeof why_, "%s", why); }

  SecretStatus Load(const char *, char *out, std::size_t) override {
    out[0] = '\0';
    Complain("read");
    return SecretStatus::kUnreadable;
  }
  bool Store(const char *, const char *) override {
    Complain("written");
    return false;
  }
  const char *Name() const override { return "secret-service"; }

 private:
  void Complain(const char *verb) const {
    Diagnose(
        "password store: KIVRO_SECRETS=secret-service, but the Secret Service "
        "cannot be used (%s); the password is not %s",
        why_, verb);
  }

  char why_[512] = "";
};

PasswordStore *given_ = nullptr;   // set by SetPasswordStore
PasswordStore *chosen_ = nullptr;  // the automatic or forced choice, made once
FilePasswordStore file_store_;
UnavailableStore unavailable_store_;

// The automatic choice may differ between runs: a run without a session bus
// keeps the password in the file, a later one on the desktop uses the Secret
// Service. A password the Secret Service does not have is then looked for in
// the file before it counts as absent, so it is not lost; it is stored in the
// Secret Service from then on.
//
// A Secret Service that answers may still refuse to store (an SSH or
// lingering session starts one on demand that has no login collection:
// "Object does not exist at path .../collection/login"; a locked collection
// with nobody to unlock it). The password then goes to the file, said once
// per run, so it never stays in clear in the profile for want of a store.
class SecretServiceWithFile : public PasswordStore {
 public:
  void Use(PasswordStore *secret_service) {
    secret_service_ = secret_service;
    fallback_said_ = false;
  }
  SecretStatus Load(const char *profile_path, char *out, std::size_t size) override {
    const SecretStatus status = secret_service_->Load(profile_path, out, size);
    if (status != SecretStatus::kAbsent) return status;
    if (file_store_.Load(profile_path, out, size) == SecretStatus::kFound) return SecretStatus::kFound;
    if (size > 0) out[0] = '\0';
    return SecretStatus::kAbsent;
  }
  bool Store(const char *profile_path, const char *password) override {
    if (secret_service_->Store(profile_path, password)) return true;
    if (!fallback_said_) {
      fallback_said_ = true;
      Diagnose(
          "password store: the Secret Service did not take the password (see above); it is "
          "kept in the file store instead");
    }
    return file_store_.Store(profile_path, password);
  }
  const char *Name() const override { return secret_service_->Name(); }

 private:
  PasswordStore *secret_service_ = nullptr;
  bool fallback_said_ = false;
};
SecretServiceWithFile automatic_store_;

// True when a session bus is there to be asked: its address is given, or the
// default per-user socket exists.
bool SessionBusPresent() {
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') return true;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return false;
  const std::string socket_path = std::string(runtime) + "/bus";
  struct stat st {};
  return stat(socket_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The Secret Service module's table as a store. The module is loaded at the
// first Open and kept for the process.
class SecretServiceModuleStore : public PasswordStore {
 public:
  // Loads the module if it is not yet, and connects to the Secret Service.
  // False with the reason in why[why_size] when either fails.
  bool Open(char *why, std::size_t why_size) {
    if (module_ == nullptr && !LoadModule(why, why_size)) return false;
    why[0] = '\0';
    return module_->Connect(why, why_size) != 0;
  }
  SecretStatus Load(const char *profile_path, char *out, std::size_t size) override {
    switch (module_->Lookup(profile_path, out, size)) {
      case KIVRO_SECRET_FOUND: return SecretStatus::kFound;
      case KIVRO_SECRET_ABSENT: return SecretStatus::kAbsent;
      default: break;
    }
    out[0] = '\0';
    return SecretStatus::kUnreadable;
  }
  bool Store(const char *profile_path, const char *password) override {
    return module_->Store(profile_path, password) != 0;
  }
  const char *Name() const override { return "secret-service"; }

 private:
  bool LoadModule(char *why, std::size_t why_size) {
    char path[PATH_MAX];
    if (!LocateProgramFile(KIVRO_SECRET_SERVICE_MODULE_NAME, path, sizeof path)) {
      std::snprintf(why, why_size, "the module %s is not installed", KIVRO_SECRET_SERVICE_MODULE_NAME);
      return false;
    }
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      std::snprintf(why, why_size, "cannot load the module: %s", dlerror());
      return false;
    }
    const auto entry = reinterpret_cast<KivroSecretServiceEntry>(dlsym(handle, KIVRO_SECRET_SERVICE_ENTRY_SYMBOL));
    if (entry == nullptr) {
      std::snprintf(why, why_size, "%s has no %s", KIVRO_SECRET_SERVICE_MODULE_NAME, KIVRO_SECRET_SERVICE_ENTRY_SYMBOL);
      dlclose(handle);
      return false;
    }
    module_ = entry(KIVRO_SECRET_SERVICE_INTERFACE_VERSION);
    if (module_ == nullptr) {
      std::snprintf(why, why_size, "%s is not of this program's interface version (%u)",
                    KIVRO_SECRET_SERVICE_MODULE_NAME, KIVRO_SECRET_SERVICE_INTERFACE_VERSION);
      dlclose(handle);
      return false;
    }
    return true;
  }

  const KivroSecretServiceModule *module_ = nullptr;  // the module's table, once loaded
};
SecretServiceModuleStore secret_service_store_;

// The Secret Service store from the module, or nullptr with the reason.
PasswordStore *OpenSecretService(char *why, std::size_t why_size) {
  if (!SessionBusPresent()) {
    std::snprintf(why, why_size, "no session bus");
    return nullptr;
  }
  return secret_service_store_.Open(why, why_size) ? &secret_service_store_ : nullptr;
}

PasswordStore *ChooseStore() {
  char why[512] = "";
  const char *forced = std::getenv("KIVRO_SECRETS");
  if (forced != nullptr && std::strcmp(forced, "file") == 0) return &file_store_;
  if (forced != nullptr && std::strcmp(forced, "secret-service") == 0) {
    if (PasswordStore *store = OpenSecretService(why, sizeof why)) return store;
    unavailable_store_.SetReason(why);
    Diagnose("password store: KIVRO_SECRETS=secret-service: %s", why);
    return &unavailable_store_;
  }
  if (forced != nullptr && forced[0] != '\0') {
    Diagnose(
        "password store: KIVRO_SECRETS is neither \"file\" nor "
        "\"secret-service\"; the store is chosen automatically");
  }
  if (PasswordStore *store = OpenSecretService(why, sizeof why)) {
    automatic_store_.Use(store);
    return &automatic_store_;
  }
  return &file_store_;
}

}  // namespace

PasswordStore &CurrentPasswordStore() {
  if (given_ != nullptr) return *given_;
  if (chosen_ == nullptr) chosen_ = ChooseStore();
  return *chosen_;
}

void SetPasswordStore(PasswordStore *store) {
  given_ = store;
  // Back to the automatic choice means choosing again from the environment
  // as it is now.
  if (store == nullptr) chosen_ = nullptr;
}
