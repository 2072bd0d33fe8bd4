// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/secrets/secret_digest.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

unsigned char key_[crypto_generichash_KEYBYTES];
std::once_flag key_made_;

void MakeKey() {
  // Without a working random source no key can be trusted; libsodium then
  // cannot seal the password file either.
  if (sodium_init() < 0) std::abort();
  randombytes_buf(key_, sizeof key_);
}

}  // namespace

SecretDigest DigestSecret(const char *text) {
  std::call_once(key_made_, MakeKey);
  SecretDigest digest;
  crypto_generichash(digest.bytes, sizeof digest.bytes, reinterpret_cast<const unsigned char *>(text),
                     std::strlen(text), key_, sizeof key_);
  return digest;
}

bool SameSecret(const SecretDigest &a, const SecretDigest &b) {
  return sodium_memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}
