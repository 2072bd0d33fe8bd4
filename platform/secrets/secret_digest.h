// SPDX-License-Identifier: GPL-2.0-or-later
// Recognising a password again without keeping a clear copy of it.
//
// A digest is a keyed BLAKE2b hash under a key drawn at random once per
// process, so it says nothing outside the process and cannot be looked up in
// a table of common passwords. Clear copies themselves are wiped with
// sodium_memzero (sodium.h comes with this library) as soon as they are used.
//
// Thread rules: callable from any thread.
#pragma once

#include <cstddef>

struct SecretDigest {
  unsigned char bytes[32];
};

/// The digest of the zero-terminated text.
/// REQUIRES: text not null.
SecretDigest DigestSecret(const char *text);

/// True when both digests are of the same text (compared in constant time).
bool SameSecret(const SecretDigest &a, const SecretDigest &b);
