// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/password.h"

#include <sodium.h>

// Wraps libsodium's password hashing. InitPasswordHashing comes first and may be repeated, as
// sodium_init returns 1 when already done. HashPassword's text carries its own salt and cost, so
// VerifyPassword needs only that text and the password.
bool InitPasswordHashing() { return sodium_init() >= 0; }

std::optional<std::string> HashPassword(const std::string &password, HashCost cost) {
  const bool minimum = cost == HashCost::kMinimum;
  const unsigned long long ops = minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const std::size_t mem = minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0) return std::nullopt;
  return std::string(out);
}

bool VerifyPassword(const std::string &hash, const std::string &password) {
  // A hash and its ending zero fit in crypto_pwhash_STRBYTES, so a text this long cannot be one.
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool IsPasswordHash(const std::string &text) {
  if (text.empty() || text.size() >= crypto_pwhash_STRBYTES) return false;
  // Any valid parameters will do; -1 means the text is not a hash at all.
  return crypto_pwhash_str_needs_rehash(text.c_str(), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != -1;
}
