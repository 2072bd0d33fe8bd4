// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/tools/test_certificates.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

namespace {

// certtool (gnutls-bin) as found on PATH.
std::string CerttoolPath() {
  const char *path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin";
  // A missing colon is clamped to the end of the string. For "/a:/b" start goes 0, 3, 6, and 6 is
  // past the length of 5, which ends the loop.
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t colon = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, colon - start) + "/certtool";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  throw std::runtime_error("certtool (gnutls-bin) is not installed");
}

// Runs certtool with args; throws with its output when it fails.
void Certtool(const TempFolder &dir, const std::vector<std::string> &args) {
  // PATH is searched once per process; when the search throws, the static stays uninitialised and
  // the next call searches again.
  static const std::string certtool = CerttoolPath();
  std::vector<std::string> argv = {certtool};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess child;
  const std::string out = dir.File("certtool.out");
  // Both streams go to one file, so the exception's text holds whatever certtool printed. The file
  // is overwritten by the next run.
  if (!child.Start(argv, InheritedEnvironment(), ChildFiles{.in = "/dev/null", .out = out, .err = out})) {
    throw std::runtime_error("certtool cannot be started");
  }
  int code = -1;
  if (!child.WaitExit(std::chrono::seconds(60), &code) || code != 0) {
    // Matters after a timeout, when certtool may still be running and writing.
    child.Kill();
    throw std::runtime_error("certtool failed: " + ReadFile(out));
  }
}

// A template's date line: now moved by days, in UTC.
std::string DateLine(const char *key, int days) {
  // Whole days of 86400 seconds: -10 gives a time 864000 seconds ago.
  const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return std::string(key) + " = \"" + text + "\"\n";
}

// Each window opens before it closes, so only its place relative to now differs: an expired
// certificate ran from 20 to 10 days ago. A current one starts a day back, so it is valid as soon
// as it is made.
std::string ValidityLines(Validity validity) {
  switch (validity) {
    case Validity::kExpired: return DateLine("activation_date", -20) + DateLine("expiration_date", -10);
    case Validity::kNotYetValid: return DateLine("activation_date", 10) + DateLine("expiration_date", 20);
    case Validity::kCurrent: break;
  }
  return DateLine("activation_date", -1) + DateLine("expiration_date", 30);
}

bool IsAddress(const std::string &name) {
  // 16 bytes hold an IPv6 address, the larger of the two. Only whether the name parses counts:
  // "::1" does, "localhost" does not.
  unsigned char raw[16];
  return inet_pton(AF_INET, name.c_str(), raw) == 1 || inet_pton(AF_INET6, name.c_str(), raw) == 1;
}

}  // namespace

// The folder is kept by reference and must outlive the authority, since Issue reads the key and
// certificate from it. The key is made first because the self-signed certificate is signed with
// it.
TestAuthority::TestAuthority(const TempFolder &dir, const std::string &label)
    : dir_(dir), label_(label), ca_cert_(dir.File(label + ".pem")), ca_key_(dir.File(label + ".key")) {
  const std::string templ = dir.File(label + ".tmpl");
  WriteFile(templ, "cn = \"Throwaway test authority " + label + "\"\nca\ncert_signing_key\ncrl_signing_key\n" +
                       ValidityLines(Validity::kCurrent));
  Certtool(dir, {"--generate-privkey", "--key-type", "ecdsa", "--outfile", ca_key_});
  Certtool(dir, {"--generate-self-signed", "--load-privkey", ca_key_, "--template", templ, "--outfile", ca_cert_});
}

IssuedCertificate TestAuthority::Issue(const std::string &label, const std::vector<std::string> &names,
                                       Validity validity) const {
  // Files are named by label alone, in the authority's own folder: reusing a label overwrites the
  // earlier certificate, and the authority's label would overwrite its key.
  IssuedCertificate issued{dir_.File(label + ".pem"), dir_.File(label + ".key")};
  std::string text = "cn = \"" + (names.empty() ? label : names.front()) + "\"\n";
  for (const std::string &name : names) {
    // TLS clients match an IP address against address entries and a host name against DNS entries,
    // so each name must go in under its own kind.
    text += (IsAddress(name) ? "ip_address = \"" : "dns_name = \"") + name + "\"\n";
  }
  text += "tls_www_server\nencryption_key\nsigning_key\n" + ValidityLines(validity);
  const std::string templ = dir_.File(label + ".tmpl");
  WriteFile(templ, text);
  Certtool(dir_, {"--generate-privkey", "--key-type", "ecdsa", "--outfile", issued.key});
  // The new key supplies the certificate's public key, while the authority's key signs it.
  Certtool(dir_, {"--generate-certificate", "--load-privkey", issued.key, "--load-ca-certificate", ca_cert_,
                  "--load-ca-privkey", ca_key_, "--template", templ, "--outfile", issued.cert});
  return issued;
}
