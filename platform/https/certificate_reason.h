// SPDX-License-Identifier: GPL-2.0-or-later
// Why a server's certificate was refused, in the words the logbook needs.
//
// curl reports every failed check of the GnuTLS flavour with one error code
// and a text without the cause. The chain the server sent (curl's certificate
// information) is checked again here with GnuTLS, against the same store and
// for the same name, and the first cause found is named.
#pragma once

#include <curl/curl.h>

/// The KIVRO_HTTPS_CERT_* outcome for a transfer that curl ended with
/// CURLE_PEER_FAILED_VERIFICATION: host is the name asked (brackets of an
/// IPv6 address removed), ca_file the store used (nullptr: the system's),
/// curl_error curl's own text, the fallback when no chain was kept.
int CertificateReason(CURL *easy, const char *host, const char *ca_file, const char *curl_error);
