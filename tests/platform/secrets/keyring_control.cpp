// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/platform/secrets/keyring_control.h"

#include <gio/gio.h>

namespace {

// Makes blocking D-Bus calls on the session bus to lock, unlock and query the default collection
// of the Secret Service. Each public function takes a connection from Bus, asks DefaultCollection
// for the collection's object path, sends its own request through Call and drops its references
// before returning. A failure travels up as nullptr or an empty path with the reason in the error
// string; DefaultCollectionLocked keeps that string to itself and answers false.
constexpr char kService[] = "org.freedesktop.secrets";
constexpr char kServicePath[] = "/org/freedesktop/secrets";
constexpr char kServiceInterface[] = "org.freedesktop.Secret.Service";
// Applies to each call on its own: an unlock makes up to four calls, so it can take 40 seconds at
// worst.
constexpr int kTimeoutMs = 10000;

GDBusConnection *Bus(std::string *error) {
  GError *failure = nullptr;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (bus == nullptr) {
    *error = failure->message;
    g_error_free(failure);
    return nullptr;
  }
  // GIO ends the process by default when the bus closes. With this off, a lost bus shows up as a
  // failed call instead.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

// Calls a method; the reply (to be unref'd) or nullptr with *error set.
GVariant *Call(GDBusConnection *bus, const char *path, const char *interface, const char *method, GVariant *args,
               std::string *error) {
  GError *failure = nullptr;
  // A floating args value is consumed by the call, so callers build it in place and do not unref
  // it.
  GVariant *reply = g_dbus_connection_call_sync(bus, kService, path, interface, method, args, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &failure);
  if (reply == nullptr) {
    *error = std::string(method) + ": " + failure->message;
    g_error_free(failure);
  }
  return reply;
}

std::string DefaultCollection(GDBusConnection *bus, std::string *error) {
  GVariant *reply = Call(bus, kServicePath, kServiceInterface, "ReadAlias", g_variant_new("(s)", "default"), error);
  if (reply == nullptr) return "";
  const char *path = nullptr;
  // "&o" lends a pointer into reply, so the path is copied into a string before reply is released.
  g_variant_get(reply, "(&o)", &path);
  std::string collection = path;
  g_variant_unref(reply);
  // The service answers "/" when no collection has the alias. It becomes an empty string here, so
  // callers have one failure value to test.
  if (collection == "/") *error = "no default collection";
  return collection == "/" ? "" : collection;
}

}  // namespace

bool LockDefaultCollection(std::string *error) {
  GDBusConnection *bus = Bus(error);
  if (bus == nullptr) return false;
  const std::string collection = DefaultCollection(bus, error);
  GVariant *reply = nullptr;
  if (!collection.empty()) {
    const char *paths[] = {collection.c_str()};
    reply =
        Call(bus, kServicePath, kServiceInterface, "Lock", g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), error);
  }
  if (reply != nullptr) g_variant_unref(reply);
  g_object_unref(bus);
  // The reply is already released and is only compared with nullptr. True means that the service
  // answered the call; DefaultCollectionLocked tells the resulting state.
  return reply != nullptr;
}

bool UnlockDefaultCollection(std::string *error) {
  GDBusConnection *bus = Bus(error);
  if (bus == nullptr) return false;
  bool unlocked = false;
  const std::string collection = DefaultCollection(bus, error);
  // The master password must be sent within an open session. A "plain" session does not encrypt
  // it, which is why its parameters below are an empty array.
  GVariant *session_reply = collection.empty() ? nullptr
                                               : Call(bus, kServicePath, kServiceInterface, "OpenSession",
                                                      g_variant_new("(sv)", "plain", g_variant_new_string("")), error);
  if (session_reply != nullptr) {
    const char *session = nullptr;
    GVariant *output = nullptr;
    // session points into session_reply, which is therefore kept until after Close; output is a
    // reference of its own.
    g_variant_get(session_reply, "(v&o)", &output, &session);
    GVariant *empty = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1);
    GVariant *secret = g_variant_new("(o@ay@ays)", session, empty,
                                     g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "\n", 1, 1), "text/plain");
    GVariant *reply =
        Call(bus, kServicePath, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
             g_variant_new("(o@(oayays))", collection.c_str(), secret), error);
    unlocked = reply != nullptr;
    if (reply != nullptr) g_variant_unref(reply);
    // A separate string, so that a failing Close does not overwrite the reason why the unlock
    // failed.
    std::string ignored;
    GVariant *closed = Call(bus, session, "org.freedesktop.Secret.Session", "Close", nullptr, &ignored);
    if (closed != nullptr) g_variant_unref(closed);
    g_variant_unref(output);
    g_variant_unref(session_reply);
  }
  g_object_unref(bus);
  return unlocked;
}

bool DefaultCollectionLocked() {
  std::string error;
  GDBusConnection *bus = Bus(&error);
  if (bus == nullptr) return false;
  const std::string collection = DefaultCollection(bus, &error);
  bool locked = false;
  if (!collection.empty()) {
    GVariant *reply = Call(bus, collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), &error);
    if (reply != nullptr) {
      GVariant *value = nullptr;
      // Get wraps the property in a variant, so the boolean has to be unpacked from a second value
      // with its own reference.
      g_variant_get(reply, "(v)", &value);
      locked = g_variant_get_boolean(value);
      g_variant_unref(value);
      g_variant_unref(reply);
    }
  }
  g_object_unref(bus);
  return locked;
}
