// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/https/certificate_reason.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <cstring>
#include <vector>

#include "platform/https/https_module.h"

namespace {

// Finds out why a certificate was refused by checking the server's chain a second time with
// GnuTLS. CertificateReason rebuilds the chain from the PEM texts curl kept, has VerifyStatus
// check it against the trust store and host name, and turns the status bits into one outcome.
// Where there is no chain, no status or no fault found, ReasonFromText searches curl's message
// instead. The certificates are owned by the chain vector's holder, who must deinit each one.
constexpr char kCertField[] = "Cert:";

// The certificates of the chain the server sent, in its order.
std::vector<gnutls_x509_crt_t> ChainOf(CURL *easy) {
  std::vector<gnutls_x509_crt_t> chain;
  curl_certinfo *info = nullptr;
  // The list belongs to the curl handle and is not freed here. curl fills it only when
  // CURLOPT_CERTINFO was set on the transfer; without it the chain stays empty.
  if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &info) != CURLE_OK || info == nullptr) return chain;
  for (int i = 0; i < info->num_of_certs; ++i) {
    for (curl_slist *field = info->certinfo[i]; field != nullptr; field = field->next) {
      if (std::strncmp(field->data, kCertField, sizeof kCertField - 1) != 0) continue;
      const char *pem = field->data + sizeof kCertField - 1;
      gnutls_datum_t datum{reinterpret_cast<unsigned char *>(const_cast<char *>(pem)),
                           static_cast<unsigned>(std::strlen(pem))};
      gnutls_x509_crt_t cert = nullptr;
      if (gnutls_x509_crt_init(&cert) != GNUTLS_E_SUCCESS) continue;
      if (gnutls_x509_crt_import(cert, &datum, GNUTLS_X509_FMT_PEM) == GNUTLS_E_SUCCESS) {
        chain.push_back(cert);
      } else {
        gnutls_x509_crt_deinit(cert);
      }
    }
  }
  return chain;
}

// The GnuTLS verification status of the chain for host; -1 when it could
// not be checked at all.
long VerifyStatus(const std::vector<gnutls_x509_crt_t> &chain, const char *host, const char *ca_file) {
  gnutls_x509_trust_list_t trust = nullptr;
  if (gnutls_x509_trust_list_init(&trust, 0) != GNUTLS_E_SUCCESS) return -1;
  const int added = ca_file != nullptr
                        ? gnutls_x509_trust_list_add_trust_file(trust, ca_file, nullptr, GNUTLS_X509_FMT_PEM, 0, 0)
                        : gnutls_x509_trust_list_add_system_trust(trust, 0, 0);
  long status = -1;
  // Both calls return the number of certificates added, or a negative error.
  if (added >= 0) {
    gnutls_typed_vdata_st name{};
    name.type = GNUTLS_DT_DNS_HOSTNAME;
    name.data = reinterpret_cast<unsigned char *>(const_cast<char *>(host));
    // Size 0 tells GnuTLS that the name is zero-terminated.
    name.size = 0;
    unsigned verdict = 0;
    if (gnutls_x509_trust_list_verify_crt2(trust, const_cast<gnutls_x509_crt_t *>(chain.data()),
                                           static_cast<unsigned>(chain.size()), &name, 1, 0, &verdict,
                                           nullptr) == GNUTLS_E_SUCCESS) {
      // The verdict is a set of GNUTLS_CERT_* bits, 0 when the chain passes, which keeps -1 free
      // for "not checked".
      status = static_cast<long>(verdict);
    }
  }
  // The 1 also frees the authorities loaded into the list; the chain stays with the caller.
  gnutls_x509_trust_list_deinit(trust, 1);
  return status;
}

// curl's own words, where the chain could not be checked again.
int ReasonFromText(const char *curl_error) {
  if (std::strstr(curl_error, "does not match target host name") != nullptr) return KIVRO_HTTPS_CERT_WRONG_NAME;
  if (std::strstr(curl_error, "expiration date has passed") != nullptr) return KIVRO_HTTPS_CERT_EXPIRED;
  if (std::strstr(curl_error, "activation date") != nullptr) return KIVRO_HTTPS_CERT_NOT_YET_VALID;
  return KIVRO_HTTPS_CERT_INVALID;
}

}  // namespace

int CertificateReason(CURL *easy, const char *host, const char *ca_file, const char *curl_error) {
  std::vector<gnutls_x509_crt_t> chain = ChainOf(easy);
  const long status = chain.empty() ? -1 : VerifyStatus(chain, host, ca_file);
  // Freed before the first return, since only the status is needed from here on.
  for (gnutls_x509_crt_t cert : chain) gnutls_x509_crt_deinit(cert);
  if (status < 0) return ReasonFromText(curl_error);
  // A board without a clock sees every certificate as not yet valid: name that first.
  if ((status & GNUTLS_CERT_NOT_ACTIVATED) != 0) return KIVRO_HTTPS_CERT_NOT_YET_VALID;
  // Several bits can be set at once and the first match wins: a chain both expired and issued for
  // another name is reported as expired.
  if ((status & GNUTLS_CERT_EXPIRED) != 0) return KIVRO_HTTPS_CERT_EXPIRED;
  if ((status & (GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA)) != 0) {
    return KIVRO_HTTPS_CERT_UNKNOWN_ISSUER;
  }
  if ((status & GNUTLS_CERT_UNEXPECTED_OWNER) != 0) return KIVRO_HTTPS_CERT_WRONG_NAME;
  // GnuTLS found no fault although curl refused the transfer, so curl's text is the only clue
  // left.
  if (status == 0) return ReasonFromText(curl_error);
  return KIVRO_HTTPS_CERT_INVALID;
}
