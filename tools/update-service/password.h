// SPDX-License-Identifier: GPL-2.0-or-later
// Account passwords: only libsodium's self-describing hashes are kept; the
// clear text lives only for the length of one check.
#pragma once

#include <optional>
#include <string>

enum class HashCost { kMinimum, kInteractive };

/// Initialises libsodium; false when it cannot be used.
bool InitPasswordHashing();

/// A crypto_pwhash_str hash of password, nothing when hashing fails (memory).
std::optional<std::string> HashPassword(const std::string &password, HashCost cost);

/// True when password matches hash.
bool VerifyPassword(const std::string &hash, const std::string &password);

/// True when text is a hash that VerifyPassword can check.
bool IsPasswordHash(const std::string &text);
