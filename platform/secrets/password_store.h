// SPDX-License-Identifier: GPL-2.0-or-later
// The protected store for the account password.
//
// Two backends: the Secret Service (libsecret, in a module loaded only when a
// session bus is there) and a file encrypted with libsodium's secretbox under
// $XDG_DATA_HOME/kivro/ (folder 0700, key file 0600, a fresh nonce per write).
// KIVRO_SECRETS=file or secret-service forces one. Chosen automatically, a
// Secret Service that refuses to store (no usable collection, a locked one)
// leaves the password to the file, said once. A password is kept per
// profile file, so two profiles do not share one. The password is never
// logged, shown or written in the clear; a backend that fails says why on
// standard error without the password.
//
// Thread rules: called on one thread at a time (start-up and the UI thread).
// Tests replace the store with SetPasswordStore.
#pragma once

#include <cstddef>

enum class SecretStatus {
  kFound,       // the protected form is there; out holds the password
  kAbsent,      // no protected form is stored for this profile
  kUnreadable,  // a store is there but cannot be read (locked, damaged, wrong key)
};

class PasswordStore {
 public:
  virtual ~PasswordStore() = default;
  /// Reads the password kept for profile_path into out[size] (cut whole
  /// characters, zero-terminated). On kAbsent and kUnreadable out is empty.
  /// REQUIRES: profile_path and out not null, size > 0.
  virtual SecretStatus Load(const char *profile_path, char *out, std::size_t size) = 0;
  /// Stores password for profile_path, replacing what was there. True when the
  /// protected form is written; on false what was stored is left as it was.
  /// REQUIRES: profile_path and password not null.
  virtual bool Store(const char *profile_path, const char *password) = 0;
  /// A short name for messages: "secret-service" or "file".
  virtual const char *Name() const = 0;
};

/// The store in use: the one SetPasswordStore gave, else the backend chosen by
/// KIVRO_SECRETS or by whether a session bus offers a Secret Service.
PasswordStore &CurrentPasswordStore();

/// Replaces the store in use (nullptr: back to the automatic choice).
void SetPasswordStore(PasswordStore *store);
