// SPDX-License-Identifier: GPL-2.0-or-later
// The password store kept in files: the fallback when no Secret Service is
// there, and the backend that KIVRO_SECRETS=file forces.
//
// Layout, in $XDG_DATA_HOME/kivro/ (else ~/.local/share/kivro/), a folder of
// mode 0700:
//   secret.key             32 random bytes, mode 0600, made once and shared
//                          by every profile of the user.
//   <hash>.secret          one record per profile, mode 0600; <hash> is the
//                          hex BLAKE2b-128 of the profile's record key (see
//                          ProfileRecordKey), so the folder does not show
//                          which profiles exist.
// A record is "KIVROPW" 0x01, a 24-byte nonce, then the password padded to a
// 64-byte block (ISO/IEC 7816-4) and sealed with crypto_secretbox under the
// key. Every write draws a fresh nonce and replaces the record atomically
// (a temporary file renamed over it); what a run killed during a write left
// is removed by the next call. Neither the key nor a record is read
// through a symbolic link, and the folder is found again on every call, so a
// change of XDG_DATA_HOME or HOME takes effect at once.
//
// Thread rules: one call at a time (see password_store.h).
#pragma once

#include <cstddef>

#include "platform/secrets/password_store.h"

class FilePasswordStore : public PasswordStore {
 public:
  /// Longest password that Store accepts, in bytes.
  static constexpr std::size_t kMaxPassword = 1024;

  SecretStatus Load(const char *profile_path, char *out, std::size_t size) override;
  bool Store(const char *profile_path, const char *password) override;
  const char *Name() const override { return "file"; }
};

/// The folder of the file store, as the environment names it now, into
/// path[size]. False when neither XDG_DATA_HOME nor a home folder is known.
bool FileStoreFolder(char *path, std::size_t size);
