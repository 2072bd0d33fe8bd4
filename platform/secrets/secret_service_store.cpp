// SPDX-License-Identifier: GPL-2.0-or-later
// The Secret Service backend, built as the module kivro-secret-service.so.
//
// Passwords are items of the schema "org.ovinta.kivro.Password" with the
// attributes application = "kivro" and profile = the profile's record key,
// stored in the default collection under the label "Ovinta Client password".
// Reading never unlocks and never prompts: an item in a locked collection is
// reported as unreadable, not as missing.
#include <libsecret/secret.h>

#include <cstdio>
#include <string>

#include "platform/base/diagnose.h"
#include "platform/base/text_copy.h"
#include "platform/secrets/secret_service_module.h"
#include "platform/secrets/secret_text.h"

namespace {

constexpr char kLabel[] = "Ovinta Client password";
constexpr char kBusName[] = "org.freedesktop.secrets";
constexpr char kServicePath[] = "/org/freedesktop/secrets";
// How long the probe waits for the service to answer (it may be started on
// demand by the bus).
constexpr int kProbeTimeoutMs = 10000;

const SecretSchema kSchema = {
    "org.ovinta.kivro.Password",
    SECRET_SCHEMA_NONE,
    {
        {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

void Complain(const char *doing, const GError *error) {
  Diagnose("password store (secret-service): %s: %s", doing, error != nullptr ? error->message : "unknown failure");
}

// Frees a GError when it goes out of scope.
struct ErrorHolder {
  GError *error = nullptr;
  ErrorHolder() = default;
  ErrorHolder(const ErrorHolder &) = delete;
  ErrorHolder &operator=(const ErrorHolder &) = delete;
  ~ErrorHolder() { g_clear_error(&error); }
};

// The attributes of the record of one profile.
GHashTable *RecordAttributes(const std::string &key) {
  return secret_attributes_build(&kSchema, "application", "kivro", "profile", key.c_str(), nullptr);
}

SecretService *service_ = nullptr;  // the shared service proxy, kept for the process

int Connect(char *why, std::size_t why_size) noexcept {
  why[0] = '\0';
  ErrorHolder failure;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure.error);
  if (bus == nullptr) {
    std::snprintf(why, why_size, "cannot connect to the session bus: %s", failure.error->message);
    return 0;
  }
  // GIO ends the process when its shared bus connection closes; a bus that
  // goes away must cost only the password store, not the program.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  GVariant *reply =
      g_dbus_connection_call_sync(bus, kBusName, kServicePath, "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs, nullptr, &failure.error);
  g_object_unref(bus);
  if (reply == nullptr) {
    std::snprintf(why, why_size, "no Secret Service answers on the session bus: %s", failure.error->message);
    return 0;
  }
  g_variant_unref(reply);
  if (service_ == nullptr) {
    service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &failure.error);
    if (service_ == nullptr) {
      std::snprintf(why, why_size, "cannot open the Secret Service: %s", failure.error->message);
      return 0;
    }
  }
  return 1;
}

int Lookup(const char *profile_path, char *out, std::size_t size) noexcept {
  out[0] = '\0';
  GHashTable *attributes = RecordAttributes(ProfileRecordKey(profile_path));
  ErrorHolder failure;
  // SECRET_SEARCH_ALL returns locked items too, so that a locked one is
  // seen; without SECRET_SEARCH_UNLOCK nothing is unlocked or prompted.
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
  GList *items = secret_service_search_sync(service_, &kSchema, attributes, flags, nullptr, &failure.error);
  g_hash_table_unref(attributes);
  if (failure.error != nullptr) {
    Complain("cannot look the password up", failure.error);
    return KIVRO_SECRET_UNREADABLE;
  }
  int status = KIVRO_SECRET_ABSENT;
  bool locked = false;
  for (GList *at = items; at != nullptr && status != KIVRO_SECRET_FOUND; at = at->next) {
    auto *item = static_cast<SecretItem *>(at->data);
    if (secret_item_get_locked(item)) {
      locked = true;
      continue;
    }
    SecretValue *value = secret_item_get_secret(item);
    if (value == nullptr) {
      status = KIVRO_SECRET_UNREADABLE;
      continue;
    }
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    CopyTextN(out, size, bytes, length);
    secret_value_unref(value);
    status = KIVRO_SECRET_FOUND;
  }
  g_list_free_full(items, g_object_unref);
  if (status == KIVRO_SECRET_FOUND) return status;
  if (locked) {
    Diagnose(
        "password store (secret-service): the password is in a locked "
        "collection; unlock it and start again");
    return KIVRO_SECRET_UNREADABLE;
  }
  if (status == KIVRO_SECRET_UNREADABLE) {
    Diagnose(
        "password store (secret-service): the Secret Service did not hand "
        "out the stored password");
  }
  return status;
}

int Store(const char *profile_path, const char *password) noexcept {
  GHashTable *attributes = RecordAttributes(ProfileRecordKey(profile_path));
  SecretValue *value = secret_value_new(password, -1, "text/plain");
  ErrorHolder failure;
  const gboolean stored = secret_service_store_sync(service_, &kSchema, attributes, SECRET_COLLECTION_DEFAULT, kLabel,
                                                    value, nullptr, &failure.error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  if (!stored) Complain("cannot store the password", failure.error);
  return stored ? 1 : 0;
}

constexpr KivroSecretServiceModule kModule = {KIVRO_SECRET_SERVICE_INTERFACE_VERSION, Connect, Lookup, Store};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KivroSecretServiceModule *kivro_secret_service_module(
    unsigned version) {
  return version == KIVRO_SECRET_SERVICE_INTERFACE_VERSION ? &kModule : nullptr;
}
