// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/update-service/tls_server.h"

// Holds the certificate, key and priorities that the service's TLS sessions share, and translates
// GnuTLS results for a poll loop. Load must succeed before NewSession is called; one loaded object
// can then serve many sessions. A session refers to the credentials without copying them, so this
// object has to outlive its sessions. Both handles are null until they are set, which is what the
// destructor relies on.
TlsCredentials::~TlsCredentials() {
  if (credentials_ != nullptr) gnutls_certificate_free_credentials(credentials_);
  if (priority_ != nullptr) gnutls_priority_deinit(priority_);
}

bool TlsCredentials::Load(const std::string &cert_path, const std::string &key_path, const std::string &priority,
                          std::string &error) {
  if (!priority.empty() && gnutls_priority_init(&priority_, priority.c_str(), nullptr) != GNUTLS_E_SUCCESS) {
    priority_ = nullptr;
    error = "--tls-priority: not a GnuTLS priority text: " + priority;
    return false;
  }
  if (gnutls_certificate_allocate_credentials(&credentials_) != GNUTLS_E_SUCCESS) {
    credentials_ = nullptr;
    error = "TLS credentials cannot be allocated";
    return false;
  }
  const int result =
      gnutls_certificate_set_x509_key_file(credentials_, cert_path.c_str(), key_path.c_str(), GNUTLS_X509_FMT_PEM);
  if (result < 0) {
    error = "--tls-cert " + cert_path + " / --tls-key " + key_path + ": " + gnutls_strerror(result);
    // Freed and reset, so loaded() stays false and the destructor does not free it a second time.
    gnutls_certificate_free_credentials(credentials_);
    credentials_ = nullptr;
    return false;
  }
  return true;
}

gnutls_session_t TlsCredentials::NewSession(int fd, std::string &error) const {
  gnutls_session_t session = nullptr;
  int result = gnutls_init(&session, GNUTLS_SERVER | GNUTLS_NONBLOCK);
  // result carries the first failure past the remaining steps to the single error exit.
  if (result == GNUTLS_E_SUCCESS) {
    result = priority_ != nullptr ? gnutls_priority_set(session, priority_) : gnutls_set_default_priority(session);
  }
  if (result == GNUTLS_E_SUCCESS) result = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials_);
  if (result != GNUTLS_E_SUCCESS) {
    error = std::string("TLS session: ") + gnutls_strerror(result);
    if (session != nullptr) gnutls_deinit(session);
    return nullptr;
  }
  // Clients are not asked for a certificate; they identify themselves in the request.
  gnutls_certificate_server_set_request(session, GNUTLS_CERT_IGNORE);
  // The connection's own deadline bounds the handshake.
  gnutls_handshake_set_timeout(session, GNUTLS_INDEFINITE_TIMEOUT);
  // The session only uses fd: gnutls_deinit does not close it, so the socket stays the caller's to
  // close.
  gnutls_transport_set_int(session, fd);
  return session;
}

TlsStep TlsStepOf(gnutls_session_t session, int result) {
  // Byte counts are successes too, and so is 0, which a record read returns at the end of the
  // stream.
  if (result >= 0) return TlsStep::kDone;
  if (result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED) {
    // Direction 0 means GnuTLS was stopped while reading, 1 while writing. A read call can want to
    // write, as in a handshake, so the caller must poll for what is returned here.
    return gnutls_record_get_direction(session) == 0 ? TlsStep::kWantRead : TlsStep::kWantWrite;
  }
  return TlsStep::kFailed;
}
