// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/provider_table.h"

#include <strings.h>

#include <array>

namespace {

using F = Ipv6Form;

// Each row as the provider documents its update API. Where a fact could not
// be confirmed from the provider's own pages, the row says so and takes the
// cautious value: one name per request, IPv4 only, no check-ip page (the
// CheckIp key then names one). A check-ip page goes over HTTPS wherever the
// provider serves it so.
constexpr std::array kProviders{
    // Up to 20 comma-separated names, one answer line each. IPv6: not
    // confirmed. The check-ip page is served over plain HTTP only.
    Provider{"dyn", "Dyn", "members.dyndns.org", "/nic/update", "http://checkip.dyndns.org/", "", true, F::kNone, ""},
    // Several comma-separated names; A and AAAA updated alone or together
    // ("dual-stacked"), the myipv6 key as other clients send it: the key's
    // name is not confirmed in No-IP's documentation. The check-ip page is
    // plain HTTP.
    Provider{"noip", "No-IP", "dynupdate.no-ip.com", "/nic/update", "http://ip1.dynupdate.no-ip.com/", "", true,
             F::kMyipv6, ""},
    // One name (or all.dnsomatic.com for every service of the account). IPv6:
    // not documented. The check-ip page is documented over plain HTTP.
    Provider{"dnsomatic", "DNS-O-Matic", "updates.dnsomatic.com", "/nic/update", "http://myip.dnsomatic.com/", "",
             false, F::kNone, ""},
    // One name per request, the login is that name and the password its
    // record's key; an IPv6 address goes as myip in a request of its own.
    // HTTPS on the check-ip page: not confirmed in Hurricane Electric's
    // documentation.
    Provider{"he", "Hurricane Electric", "dyn.dns.he.net", "/nic/update", "https://checkip.dns.he.net/", "", false,
             F::kOwnRequest, "dyn.dns.he.net"},
    // One name per request (the login is the name); IPv6 through its
    // IPv6-only host, with an IPv6-only check-ip page.
    Provider{"nsupdate", "nsupdate.info", "ipv4.nsupdate.info", "/nic/update", "https://ipv4.nsupdate.info/myip",
             "https://ipv6.nsupdate.info/myip", false, F::kOwnRequest, "ipv6.nsupdate.info"},
    // Its dyndns2 endpoint updates a zone's IPv4 address only (IPv6 needs its
    // own update API); it has no check-ip page.
    Provider{"dynv6", "dynv6", "dynv6.com", "/nic/update", "", "", false, F::kNone, ""},
    // Any path is taken; myipv6 beside myip. Several names in one request and
    // the check-ip pages (checkipv4/checkipv6.dedyn.io): not confirmed.
    Provider{"desec", "deSEC", "update.dedyn.io", "/nic/update", "", "", false, F::kMyipv6, ""},
    // myipv6 beside myip. Several names: not confirmed. The check-ip page is
    // plain HTTP (HTTPS not confirmed).
    Provider{"dynu", "Dynu", "api.dynu.com", "/nic/update", "http://checkip.dynu.com/", "", false, F::kMyipv6, ""},
    // Several names, IPv6 and a check-ip page: not confirmed.
    Provider{"selfhost", "selfHOST", "carol.selfhost.de", "/nic/update", "", "", false, F::kNone, ""},
    // The account's login chooses the record. myipv6 and several names: not
    // confirmed; no check-ip page known.
    Provider{"inwx", "INWX", "dyndns.inwx.com", "/nic/update", "", "", false, F::kNone, ""},
    // myip=<v4>,<v6>. Several names: not confirmed; no check-ip page known.
    Provider{"strato", "Strato", "dyndns.strato.com", "/nic/update", "", "", false, F::kPair, ""},
    // DynHost wants system=dyndns. IPv6 through myip is reported by users but
    // not documented; several names: not confirmed; no check-ip page.
    Provider{"ovh", "OVH DynHost", "www.ovh.com", "/nic/update?system=dyndns", "", "", false, F::kNone, ""},
    // Host and path as other dyndns2 clients use them: not confirmed on
    // Infomaniak's own pages, nor IPv6, several names or a check-ip page.
    Provider{"infomaniak", "Infomaniak", "infomaniak.com", "/nic/update", "", "", false, F::kNone, ""},
    // myip=<v4>,<v6> updates both records. Several names: not confirmed; no
    // check-ip page known.
    Provider{"variomedia", "Variomedia", "dyndns.variomedia.de", "/nic/update", "", "", false, F::kPair, ""},
    // Its own path. IPv6 and several names: not confirmed; HTTPS on the
    // check-ip page: not confirmed.
    Provider{"loopia", "Loopia", "dns.loopia.se", "/XDynDNSServer/XDynDNS.php",
             "http://dns.loopia.se/checkip/checkip.php", "", false, F::kNone, ""},
    // The Server, Path, CheckIp and IPv6Query keys say it all.
    Provider{kCustomProvider, "Custom server", "", kDefaultUpdatePath, "", "", true, F::kPair, ""},
};

}  // namespace

std::span<const Provider> Providers() { return kProviders; }

const Provider *FindProvider(const char *name) {
  for (const Provider &p : kProviders)
    if (strcasecmp(p.name, name) == 0) return &p;
  return nullptr;
}
