// The seam between the password store and its Secret Service module.
//
// kivro-secret-service.so holds the Secret Service backend (libsecret, GIO),
// so that a program without a session bus never loads them. It exports one
// C function, KivroSecretServiceStore, that connects to the session bus and
// returns the module's store when org.freedesktop.secrets answers there.
//
// Thread rules: as password_store.h; the module's store lives as long as the
// process (the module is never unloaded: GLib cannot be).
#pragma once

#include <cstddef>

#include "platform/secrets/password_store.h"

/// File name of the module, looked up with LocateProgramFile.
inline constexpr char kSecretServiceModuleName[] = "kivro-secret-service.so";
/// Name of the factory that the module exports.
inline constexpr char kSecretServiceFactoryName[] = "KivroSecretServiceStore";

/// The factory: the module's store when a Secret Service answers on the
/// session bus, else nullptr with the reason in why[why_size].
/// REQUIRES: why not null, why_size > 0.
using SecretServiceFactory = PasswordStore *(*)(char *why, std::size_t why_size);

extern "C" PasswordStore *KivroSecretServiceStore(char *why, std::size_t why_size);
