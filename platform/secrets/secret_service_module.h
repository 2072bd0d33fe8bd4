// SPDX-License-Identifier: GPL-2.0-or-later
/* The Secret Service module interface: how the password store and
 * kivro-secret-service.so meet.
 *
 * kivro-secret-service.so holds the Secret Service backend (libsecret, GIO),
 * so that a program without a session bus never loads them. It exports one C
 * function, KIVRO_SECRET_SERVICE_ENTRY_SYMBOL, which returns the module's
 * table of functions for the interface version asked, or NULL for another
 * version. The password store (password_store.cpp) opens the module once,
 * when a session bus is there, and calls Connect before anything else.
 *
 * The boundary is plain C (a C source compiles this header): the program and
 * the module may each carry their own C++ library, so only plain data
 * crosses, in buffers the caller owns; the module allocates nothing the
 * caller frees. Texts are zero-terminated UTF-8.
 *
 * Thread rules: as password_store.h, one call at a time. The module's
 * connection lives as long as the process (the module is never unloaded:
 * GLib cannot be). */
#ifndef KIVRO_PLATFORM_SECRETS_SECRET_SERVICE_MODULE_H
#define KIVRO_PLATFORM_SECRETS_SECRET_SERVICE_MODULE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The version of this table; the entry returns NULL for any other. */
#define KIVRO_SECRET_SERVICE_INTERFACE_VERSION 1u
/** File name of the module, looked up with LocateProgramFile. */
#define KIVRO_SECRET_SERVICE_MODULE_NAME "kivro-secret-service.so"
/** The one symbol the module exports. */
#define KIVRO_SECRET_SERVICE_ENTRY_SYMBOL "kivro_secret_service_module"

/** What a lookup found. */
enum KivroSecretLookup {
  KIVRO_SECRET_FOUND = 0,     /* out holds the password */
  KIVRO_SECRET_ABSENT = 1,    /* no password is stored for the profile; out is empty */
  KIVRO_SECRET_UNREADABLE = 2 /* one is there but cannot be read (a locked collection); out is empty */
};

/** The module's table. */
struct KivroSecretServiceModule {
  unsigned version; /* KIVRO_SECRET_SERVICE_INTERFACE_VERSION */
  /** Connects to the session bus and checks that the Secret Service answers
   * there. Non-zero when it does; else 0 with the reason in why[why_size].
   * REQUIRES: why not NULL, why_size above 0. */
  int (*Connect)(char *why, size_t why_size);
  /** Reads the password kept for profile_path into out[size], zero-terminated
   * and cut to whole characters. Returns an enum KivroSecretLookup.
   * REQUIRES: a Connect that succeeded; profile_path and out not NULL, size above 0. */
  int (*Lookup)(const char *profile_path, char *out, size_t size);
  /** Stores password for profile_path, replacing what was there. Non-zero
   * when it is stored; on 0 what was stored is left as it was, and why is
   * said on standard error. REQUIRES: a Connect that succeeded; profile_path
   * and password not NULL. */
  int (*Store)(const char *profile_path, const char *password);
};

/** The type of KIVRO_SECRET_SERVICE_ENTRY_SYMBOL. */
typedef const struct KivroSecretServiceModule *(*KivroSecretServiceEntry)(unsigned version);

#ifdef __cplusplus
}
#endif

#endif /* KIVRO_PLATFORM_SECRETS_SECRET_SERVICE_MODULE_H */
