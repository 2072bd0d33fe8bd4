// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTPS side of the service: one certificate and key (GnuTLS), and the
// server session of one connection on a non-blocking socket.
#pragma once

#include <gnutls/gnutls.h>

#include <string>

class TlsCredentials {
 public:
  TlsCredentials() = default;
  TlsCredentials(const TlsCredentials &) = delete;
  TlsCredentials &operator=(const TlsCredentials &) = delete;
  ~TlsCredentials();

  /// Reads the PEM certificate chain and key, and takes the GnuTLS priority
  /// text (empty: the default). False, with error filled, when either file
  /// cannot be read, they do not belong together or the priorities are none.
  bool Load(const std::string &cert_path, const std::string &key_path, const std::string &priority, std::string &error);

  bool loaded() const { return credentials_ != nullptr; }

  /// A new server session on fd, or nullptr with error filled.
  gnutls_session_t NewSession(int fd, std::string &error) const;

 private:
  gnutls_certificate_credentials_t credentials_ = nullptr;
  gnutls_priority_t priority_ = nullptr;  // nullptr: the default
};

/// What a TLS step on a non-blocking socket came to.
enum class TlsStep { kDone, kWantRead, kWantWrite, kFailed };

/// The step a GnuTLS return value means: kDone for success, a want for
/// GNUTLS_E_AGAIN and GNUTLS_E_INTERRUPTED, else kFailed.
TlsStep TlsStepOf(gnutls_session_t session, int result);
