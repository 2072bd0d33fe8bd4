// SPDX-License-Identifier: GPL-2.0-or-later
// Test support: a throwaway certificate authority made with certtool at test
// time, and server certificates it signs for the names and the validity a
// test asks for. Nothing of it is kept beyond the test's folder.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

/// When a certificate is valid, seen from now.
enum class Validity { kCurrent, kExpired, kNotYetValid };

/// A certificate and its key, as PEM files.
struct IssuedCertificate {
  std::string cert;
  std::string key;
};

class TestAuthority {
 public:
  /// Makes the authority's key and self-signed certificate in dir; throws
  /// (failing the test) when certtool cannot.
  explicit TestAuthority(const TempFolder &dir, const std::string &label = "ca");

  /// The authority's certificate, for a client's CaFile.
  const std::string &ca_file() const { return ca_cert_; }

  /// A server certificate for names (DNS names or IP addresses), signed by
  /// this authority; label names its files. Throws when certtool cannot.
  IssuedCertificate Issue(const std::string &label, const std::vector<std::string> &names,
                          Validity validity = Validity::kCurrent) const;

 private:
  const TempFolder &dir_;
  std::string label_;
  std::string ca_cert_;
  std::string ca_key_;
};
