// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/protocol_in_use.h"

#include <sodium.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/base/diagnose.h"
#include "platform/base/escape_controls.h"
#include "platform/base/journal_stream.h"
#include "platform/https/https_client.h"
#include "protocol/check_ip_answer.h"
#include "protocol/dyndns2_request.h"
#include "protocol/error_file.h"
#include "protocol/provider_result.h"
#include "protocol/provider_table.h"
#include "protocol/transaction_lock.h"
#include "protocol/update_request.h"
#include "protocol/visible_address.h"

namespace {

static_assert(kProviderServerSize == kMaxServerLength + 1);
static_assert(kProviderGroupSize == kUpdateNamesSize);
static_assert(kProviderPathSize == kMaxUpdatePathLength + 1);

/// The longest answer read; a longer one is read as far as it fits.
constexpr std::size_t kBodySize = 8192;
/// How long one check-ip answer serves both service sources.
constexpr long kCheckIpReuseMs = 10000;

/// The provider's settings as one request needs them.
struct ProviderSetup {
  const Provider *row;
  char server[kProviderServerSize];
  char path[kProviderPathSize];
  bool tls;
  char ca_file[kCaFileSize];
  char check_ip[kCheckIpSize];
  bool own_check_ip;  // check_ip is the profile's CheckIp
  bool own_server;    // server is the profile's Server
  Ipv6Form ipv6;      // how the request takes IPv6: the row's, for custom IPv6Query's
  std::int32_t ipv6_mode;
};

// What the provider's calls keep; under StateLock.
struct Memory {
  ProviderReport report = {};
  bool updated_this_run = false;  // an update has been sent since the start
  // The names an answer set to settled_address while others of the request
  // failed: a try again for the same address leaves them out, so none gets
  // an update it does not need. settled_text is their comma-joined list.
  char settled_address[sizeof ProviderReport{}.address] = "";
  char settled_text[kUpdateNamesSize] = "";
  char check_ip_address[kAddressSize] = "";
  long check_ip_at_ms = 0;  // monotonic time of check_ip_address; 0: none
  Ipv6Fault ipv6_fault;     // the latest IPv6 query's fault
};
Memory memory_;

long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/// The provider's settings from ClientState and its table row; false with
/// why[size] when the profile's provider cannot be asked.
bool SetUpProvider(ProviderSetup *setup, char *why, std::size_t size) {
  StateLockGuard hold;
  const ClientStateRecord &s = ClientState;
  setup->row = FindProvider(s.Provider);
  if (setup->row == nullptr) {
    CopyText(setup->server, s.Provider);
    std::snprintf(why, size, "the provider table knows no provider '%.*s'", static_cast<int>(sizeof s.Provider),
                  s.Provider);
    return false;
  }
  const bool custom = std::strcmp(setup->row->name, kCustomProvider) == 0;
  CopyText(setup->server, s.ProviderServer[0] != '\0' ? s.ProviderServer : setup->row->host);
  CopyText(setup->path, s.ProviderPath[0] != '\0' ? s.ProviderPath : custom ? kDefaultUpdatePath : setup->row->path);
  CopyText(setup->check_ip, s.CheckIp[0] != '\0' ? s.CheckIp : setup->row->check_ip);
  setup->own_check_ip = s.CheckIp[0] != '\0';
  setup->own_server = s.ProviderServer[0] != '\0';
  CopyText(setup->ca_file, s.CaFile);
  setup->tls = s.ProviderTls != 0;
  setup->ipv6 = setup->row->ipv6;
  if (custom) setup->ipv6 = s.Ipv6Query == kIpv6QueryMyipv6 ? Ipv6Form::kMyipv6 : Ipv6Form::kPair;
  setup->ipv6_mode = setup->ipv6 == Ipv6Form::kNone ? kIpv6Off : s.Ipv6Mode;
  if (setup->server[0] == '\0') {
    CopyText(setup->server, kCustomProvider);
    std::snprintf(why, size, "the provider 'custom' needs a Server");
    return false;
  }
  return true;
}

/// Keeps a report of a result that carries no answer.
UpdateResult KeepFailure(UpdateResult result, const char *server, const char *detail) {
  StateLockGuard hold;
  memory_.report = ProviderReport{};
  CopyText(memory_.report.server, server);
  CopyText(memory_.report.detail, detail);
  return result;
}

// The answer of a GET; under TransactionLock.
char body_[kBodySize];

/// One GET of request with the provider's CaFile and the program's close,
/// its answer into body_.
/// REQUIRES: TransactionLock held.
int Get(const ProviderSetup &setup, KivroHttpsRequest *request, KivroHttpsAnswer *answer) {
  request->ca_file = setup.ca_file[0] != '\0' ? setup.ca_file : nullptr;
  request->closing_fd = -1;
  answer->body = body_;
  answer->body_size = sizeof body_;
  return HttpsGet(*request, answer);
}

void ProgramUserAgent(char (&agent)[64]) { std::snprintf(agent, sizeof agent, "Ovinta kivro/%s", ClientVersion); }

/// The check-ip page's answer for the A record (AddressFamily::kIpv4) into
/// out[kAddressSize], one answer serving both service sources for a few
/// seconds, or for the AAAA record (kIpv6) into out[kAddress6Size], the page
/// asked over an IPv6 connection each time.
UpdateResult QueryCheckIp(char *out, AddressFamily family = AddressFamily::kIpv4) {
  const bool v6 = family == AddressFamily::kIpv6;
  char why[256] = "";
  ProviderSetup setup;
  if (!SetUpProvider(&setup, why, sizeof why)) return KeepFailure(ResultProviderUnusable, setup.server, why);
  // The profile's page first; else an IPv6-only page of the table's.
  if (v6 && !setup.own_check_ip && setup.row->check_ip6[0] != '\0') CopyText(setup.check_ip, setup.row->check_ip6);
  if (setup.check_ip[0] == '\0')
    return KeepFailure(ResultProviderUnusable, setup.server,
                       "no check-ip page for the Proxy and NAT sources: set CheckIp, or use the Local source");
  if (!v6) {
    StateLockGuard hold;
    if (memory_.check_ip_at_ms != 0 && MonotonicMs() - memory_.check_ip_at_ms < kCheckIpReuseMs) {
      CopyText(out, kAddressSize, memory_.check_ip_address);
      return ResultOk;
    }
  }
  char agent[64];
  ProgramUserAgent(agent);
  TransactionLockGuard transaction;
  KivroHttpsRequest request{};
  request.url = setup.check_ip;
  request.user_agent = agent;
  request.family = v6 ? KIVRO_HTTPS_IPV6_ONLY : KIVRO_HTTPS_IPV4_ONLY;
  KivroHttpsAnswer answer{};
  const int outcome = Get(setup, &request, &answer);
  if (outcome != KIVRO_HTTPS_OK && outcome != KIVRO_HTTPS_BODY_TOO_LONG)
    return KeepFailure(HttpsFailureResult(outcome), setup.check_ip, answer.detail);
  char address[kCheckIpAddressSize];
  if (answer.status < 200 || answer.status > 299 ||
      ReadCheckIpAddress(body_, answer.body_length, family, address) != CheckIpResult::kOk) {
    char detail[64];
    std::snprintf(detail, sizeof detail, "HTTP %ld", answer.status);
    return KeepFailure(ResultCheckIpNoAddress, setup.check_ip, detail);
  }
  StateLockGuard hold;
  if (v6) {
    CopyText(out, kAddress6Size, address);
    return ResultOk;
  }
  CopyText(out, kAddressSize, address);
  CopyText(memory_.check_ip_address, address);
  memory_.check_ip_at_ms = MonotonicMs();
  return ResultOk;
}

/// True when names holds name.
bool HoldsName(const UpdateNames &names, const char *name) {
  char each[kMaxHostNameLength + 1];
  for (int i = 0; i < names.count; ++i) {
    NameAt(names, i, each, sizeof each);
    if (std::strcmp(each, name) == 0) return true;
  }
  return false;
}

/// Leaves out of *names those already set to address by an earlier answer
/// (Memory::settled_text); all of them stay when none would be left.
void LeaveOutSettled(UpdateNames *names, const char *address) {
  static char text[kUpdateNamesSize];  // under TransactionLock
  {
    StateLockGuard hold;
    if (std::strcmp(memory_.settled_address, address) != 0 || memory_.settled_text[0] == '\0') return;
    CopyText(text, memory_.settled_text);
  }
  UpdateNames settled;
  if (GroupModeNames(text, &settled, nullptr) != NamesResult::kOk) return;
  std::size_t n = 0;
  text[0] = '\0';
  char name[kMaxHostNameLength + 1];
  for (int i = 0; i < names->count; ++i) {
    NameAt(*names, i, name, sizeof name);
    if (HoldsName(settled, name)) continue;
    n += static_cast<std::size_t>(std::snprintf(text + n, sizeof text - n, "%s%s", n > 0 ? "," : "", name));
  }
  UpdateNames left;
  if (n > 0 && GroupModeNames(text, &left, nullptr) == NamesResult::kOk) *names = left;
}

/// Notes which names of an answer to a request for names were set to
/// address, when some were not; forgets them once all are.
/// REQUIRES: StateLock held.
void NoteSettled(const UpdateNames &names, const Dyndns2Answer &answer, const char *address, bool by_hand) {
  if (by_hand || std::strcmp(memory_.settled_address, address) != 0) memory_.settled_text[0] = '\0';
  CopyText(memory_.settled_address, address);
  if (IsUpdateSuccess(ResultOfAnswer(answer))) {
    memory_.settled_text[0] = '\0';
    return;
  }
  std::size_t n = std::strlen(memory_.settled_text);
  char name[kMaxHostNameLength + 1];
  for (int i = 0; i < answer.count; ++i) {
    if (KindOf(answer.outcomes[i].code) != Dyndns2Kind::kSuccess) continue;
    NameAt(names, i, name, sizeof name);
    const int added =
        std::snprintf(memory_.settled_text + n, sizeof memory_.settled_text - n, "%s%s", n > 0 ? "," : "", name);
    if (added > 0) n += static_cast<std::size_t>(added);
  }
}

/// What one update is made of, copied under StateLock.
struct UpdateInputs {
  char login[kTextSize];
  char password[kTextSize];
  char hostname[kTextSize];
  char domain[kTextSize];
  char group[kProviderGroupSize];
  bool group_mode;
  char address[kAddressSize];    // the A record's, "" with IPv6=only
  char address6[kAddress6Size];  // the AAAA record's, "" for none
  char last_ip[kAddressSize];    // the addresses last registered
  char last_ip6[kAddress6Size];
  bool password_unreadable;
};

/// What one update is made of; ipv6_mode says which addresses it carries.
void CopyUpdateInputs(std::int32_t ipv6_mode, UpdateInputs *in) {
  StateLockGuard hold;
  const ClientStateRecord &s = ClientState;
  CopyText(in->login, s.Login);
  CopyText(in->password, s.Password);
  CopyText(in->hostname, s.Hostname);
  CopyText(in->domain, s.Domain);
  CopyText(in->group, FullGroup());
  in->group_mode = s.GroupMode != 0;
  CopyText(in->address, ipv6_mode == kIpv6Only ? "" : s.CurrentAddress);
  CopyText(in->address6, ipv6_mode == kIpv6Off ? "" : s.CurrentAddress6);
  CopyText(in->last_ip, s.LastIP);
  CopyText(in->last_ip6, s.LastIP6);
  in->password_unreadable = s.PasswordUnreadable != 0;
}

const char *NamesProblem(NamesResult result) {
  switch (result) {
    case NamesResult::kOk: return "";
    case NamesResult::kEmpty: return "no name to update";
    case NamesResult::kBadName: return "a name that is no host name";
    case NamesResult::kTooMany: return "more names than one request carries (20)";
    case NamesResult::kDuplicate: return "the same name twice";
  }
  return "";
}

const char *RequestProblem(RequestResult result) {
  switch (result) {
    case RequestResult::kOk: return "";
    case RequestResult::kBadServer: return "the Server is no host name or address with an optional :port";
    case RequestResult::kBadPath: return "the Path is no path from '/'";
    case RequestResult::kNoNames: return "no name to update";
    case RequestResult::kSeveralNames: return "this provider takes one name a request";
    case RequestResult::kNoAddress: return "no address to set";
    case RequestResult::kBadAddress: return "an address to set that is none";
    case RequestResult::kIpv6NotTaken:
    case RequestResult::kIpv6OwnRequest: return "an IPv6 address the provider does not take so";
    case RequestResult::kLoginHasColon: return "the login holds a ':', which Basic authentication cannot carry";
    case RequestResult::kAccountTooLong: return "the login or password is too long";
  }
  return "";
}

/// Saves an answer to look at in the error file: its status line and body,
/// the password masked wherever the provider echoes it as a value.
void SaveAnswer(long status, const char *body, std::size_t length, const char *password) {
  static char saved[kBodySize + 32];  // under TransactionLock
  int n = std::snprintf(saved, sizeof saved, "HTTP %ld\n", status);
  if (n < 0) n = 0;
  const std::size_t head = static_cast<std::size_t>(n);
  const std::size_t take = length < sizeof saved - head ? length : sizeof saved - head;
  std::memcpy(saved + head, body, take);
  const char *const masked[] = {password};
  WriteErrorFile(saved, head + take, masked);
  sodium_memzero(saved, sizeof saved);
}

/// The one result of the answers of an update's requests: the first final
/// code among them, else the first of the provider's trouble, else a
/// success, good where any request set an address.
/// REQUIRES: count >= 1.
UpdateResult ResultOfAnswers(const Dyndns2Answer *answers, int count) {
  UpdateResult results[2];
  for (int i = 0; i < count; ++i) results[i] = ResultOfAnswer(answers[i]);
  for (const Dyndns2Kind kind : {Dyndns2Kind::kFinal, Dyndns2Kind::kProviderTrouble})
    for (int i = 0; i < count; ++i)
      if (KindOf(CodeOfResult(results[i])) == kind) return results[i];
  for (int i = 0; i < count; ++i)
    if (results[i] == ResultProviderGood) return ResultProviderGood;
  return results[0];
}

/// The requests of an update into sends[2]: one for both addresses, or,
/// where the provider takes IPv6 in a request of its own, one per address,
/// the IPv6 one to the row's IPv6 host unless the profile names a Server.
/// Without the user's hand such a request is left out when its address is
/// the one last registered, as long as one is left: it would earn a
/// needless nochg. Returns how many.
int PlanRequests(const ProviderSetup &setup, const UpdateInputs &in, bool by_hand, Dyndns2Send sends[2]) {
  bool v4 = in.address[0] != '\0';
  bool v6 = in.address6[0] != '\0';
  if (setup.ipv6 == Ipv6Form::kOwnRequest && !by_hand && v4 && v6) {
    const bool v4_same = std::strcmp(in.address, in.last_ip) == 0;
    const bool v6_same = std::strcmp(in.address6, in.last_ip6) == 0;
    if (v4_same != v6_same) (v4_same ? v4 : v6) = false;
  }
  const int count = PlanDyndns2Requests(*setup.row, setup.server, v4, v6, sends);
  for (int i = 0; i < count; ++i)
    if (setup.own_server) sends[i].server = setup.server;
  return count;
}

UpdateResult SendProviderUpdate(bool by_hand) {
  char why[256] = "";
  ProviderSetup setup;
  if (!SetUpProvider(&setup, why, sizeof why)) return KeepFailure(ResultProviderUnusable, setup.server, why);
  static UpdateInputs in;  // under TransactionLock
  static Dyndns2Request request;
  TransactionLockGuard transaction;
  CopyUpdateInputs(setup.ipv6_mode, &in);
  struct Wipe {
    ~Wipe() {
      sodium_memzero(&in, sizeof in);
      WipeDyndns2Request(&request);
      sodium_memzero(body_, sizeof body_);
    }
  } wipe;
  if (in.password_unreadable && in.password[0] == '\0') return ResultPasswordUnreadable;

  UpdateNames names;
  const NamesResult named =
      in.group_mode ? GroupModeNames(in.group, &names, nullptr) : HostModeNames(in.hostname, in.domain, &names);
  if (named != NamesResult::kOk) return KeepFailure(ResultProviderUnusable, setup.server, NamesProblem(named));
  // What the names are set to, in the lines and as the key of names already
  // set: "v4", "v6" or "v4, v6".
  char addresses[sizeof memory_.report.address];
  JoinAddresses(in.address, in.address6, addresses, sizeof addresses);
  if (!by_hand) LeaveOutSettled(&names, addresses);
  Dyndns2Send sends[2];
  const int count = PlanRequests(setup, in, by_hand, sends);
  if (count == 0) return KeepFailure(ResultProviderUnusable, setup.server, RequestProblem(RequestResult::kNoAddress));

  static Dyndns2Answer parsed[2];
  // A request of its own for the IPv6 address that brings no answer, after
  // the IPv4 one did, is the AAAA record's fault alone.
  Ipv6Fault send_fault;
  int answered = 0;
  for (; answered < count; ++answered) {
    const Dyndns2Send &send = sends[answered];
    const Dyndns2Inputs inputs{setup.tls,
                               send.server,
                               setup.path,
                               &names,
                               setup.row->several_names,
                               send.ipv4 ? in.address : "",
                               send.ipv6 ? in.address6 : "",
                               setup.ipv6,
                               in.login,
                               in.password};
    const RequestResult built = BuildDyndns2Request(inputs, &request);
    if (built != RequestResult::kOk) return KeepFailure(ResultProviderUnusable, send.server, RequestProblem(built));

    KivroHttpsRequest get{};
    get.url = request.url;
    get.host = request.host;
    get.login = in.login;
    get.password = in.password;
    get.user_agent = request.user_agent;
    get.family = KIVRO_HTTPS_ANY_FAMILY;
    get.allow_plain = setup.tls ? 0 : 1;
    KivroHttpsAnswer answer{};
    const int outcome = Get(setup, &get, &answer);
    if (outcome != KIVRO_HTTPS_OK && outcome != KIVRO_HTTPS_BODY_TOO_LONG) {
      if (answered == 0) return KeepFailure(HttpsFailureResult(outcome), send.server, answer.detail);
      send_fault.result = HttpsFailureResult(outcome);
      CopyText(send_fault.where, send.server);
      CopyText(send_fault.detail, answer.detail);
      break;
    }
    ParseDyndns2Answer(static_cast<int>(answer.status), body_, answer.body_length, names.count, &parsed[answered]);
    if (parsed[answered].save) SaveAnswer(answer.status, body_, answer.body_length, in.password);
  }

  StateLockGuard hold;
  // A nochg at the first update of a run or at the user's is expected; any
  // other is an update sent for nothing.
  const bool expected = by_hand || !memory_.updated_this_run;
  memory_.updated_this_run = true;
  NoteSettled(names, parsed[0], addresses, by_hand);
  memory_.report = ProviderReport{};
  memory_.report.names = names;
  memory_.report.answer = parsed[0];
  memory_.report.needless = !expected;
  CopyText(memory_.report.server, setup.server);
  bool v6_sent = false;
  for (int i = 0; i < answered; ++i) v6_sent |= sends[i].ipv6;
  if (answered == 2) {
    // Each request's lines name the address it carried.
    CopyText(memory_.report.address, in.address);
    memory_.report.answer6 = parsed[1];
    CopyText(memory_.report.address6, in.address6);
  } else {
    JoinAddresses(sends[0].ipv4 ? in.address : "", sends[0].ipv6 ? in.address6 : "", memory_.report.address,
                  sizeof memory_.report.address);
  }
  // With IPv6=Y a request without the IPv6 address says why in its lines.
  if (send_fault.result != ResultOk) {
    memory_.report.ipv6 = send_fault;
  } else if (setup.ipv6_mode == kIpv6Both && in.address6[0] == '\0') {
    memory_.report.ipv6 = memory_.ipv6_fault;
  }
  const UpdateResult result = ResultOfAnswers(parsed, answered);
  if (IsUpdateSuccess(result) && v6_sent) CopyText(ClientState.LastIP6, in.address6);
  return result;
}

/// Device's IPv6 address as the Local source chooses it, into *answer.
void QueryLocal6(net::Ipv6LocalAnswer *answer) {
  char device[kTextSize];
  char previous[kAddress6Size];
  char suffix[kAddress6Size];
  bool temporary;
  {
    StateLockGuard hold;
    CopyText(device, ClientState.Device);
    CopyText(previous, ClientState.LastIP6);
    CopyText(suffix, ClientState.Ipv6Suffix);
    temporary = ClientState.Ipv6Temporary != 0;
  }
  *answer = net::Ipv6LocalAnswer{};
  net::QueryIpv6LocalAddress({device, temporary, previous, suffix}, answer);
}

/// Keeps the IPv6 query's fault for the lines, and as the report of a
/// check that ends with it; clears CurrentAddress6.
UpdateResult KeepIpv6Fault(const Ipv6Fault &fault) {
  StateLockGuard hold;
  ClientState.CurrentAddress6[0] = '\0';
  memory_.ipv6_fault = fault;
  if (fault.result == ResultNoIpv6Address) {
    memory_.report = ProviderReport{};
    CopyText(memory_.report.server, fault.where);
  }
  memory_.report.ipv6 = fault;
  return fault.result;
}

}  // namespace

std::int32_t Ipv6ModeInUse() {
  if (!ProviderInUse()) return kIpv6Off;
  char why[256];
  ProviderSetup setup;
  return SetUpProvider(&setup, why, sizeof why) ? setup.ipv6_mode : kIpv6Off;
}

void SayIpv6NotTaken() {
  static std::atomic<bool> said{false};
  Ipv6Form form;
  char name[kTextSize];
  {
    StateLockGuard hold;
    if (ClientState.Provider[0] == '\0' || ClientState.Ipv6Mode == kIpv6Off) return;
    const Provider *row = FindProvider(ClientState.Provider);
    if (row == nullptr || std::strcmp(row->name, kCustomProvider) == 0) return;
    form = row->ipv6;
    CopyText(name, row->name);
  }
  if (form != Ipv6Form::kNone || said.exchange(true)) return;
  DiagnoseAt(kPriorityWarning,
             "the provider %s takes IPv4 only: the profile's IPv6 key is not used, the A record is updated alone",
             name);
}

UpdateResult QueryAddress6InUse() {
  bool local;
  {
    StateLockGuard hold;
    local = ClientState.IpSource == IpSourceLocal;
  }
  Ipv6Fault fault;
  char address[kAddress6Size] = "";
  if (local) {
    QueryLocal6(&fault.local);
    CopyText(address, fault.local.address);
    fault.result = address[0] != '\0' ? ResultOk : ResultNoIpv6Address;
  } else {
    fault.result = QueryCheckIp(address, AddressFamily::kIpv6);
  }
  {
    StateLockGuard hold;
    CopyText(local ? ClientState.LocalAddress6 : ClientState.VisibleAddress6, kAddress6Size, address);
    if (fault.result == ResultOk) {
      CopyText(ClientState.CurrentAddress6, address);
      memory_.ipv6_fault = Ipv6Fault{};
      return ResultOk;
    }
    // Where and why: Device, or the page as its query's report tells it.
    CopyText(fault.where, local ? ClientState.Device : memory_.report.server);
    if (!local) CopyText(fault.detail, memory_.report.detail);
  }
  return KeepIpv6Fault(fault);
}

void PeekLocalAddress6(char *out) {
  static net::Ipv6LocalAnswer answer;  // the worker's thread only
  QueryLocal6(&answer);
  CopyText(out, kAddress6Size, answer.address);
}

void JoinAddresses(const char *v4, const char *v6, char *out, std::size_t size) {
  std::snprintf(out, size, "%s%s%s", v4, v4[0] != '\0' && v6[0] != '\0' ? ", " : "", v6);
}

bool ProviderInUse() {
  StateLockGuard hold;
  return ClientState.Provider[0] != '\0';
}

UpdateResult QueryAddressInUse(char *out, int port) {
  if (!ProviderInUse()) return QueryVisibleAddress(out, port);
  bool service_source;
  {
    StateLockGuard hold;
    CopyText(out, kAddressSize, NoAddress);
    service_source = ClientState.IpSource != IpSourceLocal;
  }
  const UpdateResult result = QueryCheckIp(out);
  // The worker's own start-up notes name our own service's ports; for a
  // provider the reason is said here, once a run, and only where the
  // address is to come from the page.
  static std::atomic<bool> said{false};
  if (result != ResultOk && service_source && !said.exchange(true)) {
    static ProviderReport report;  // only the first failure gets here
    CopyProviderReport(&report);
    DiagnoseAt(kPriorityWarning, "the check-ip query for the Proxy and NAT sources failed: %s (%s)",
               EscapeControls(report.server).c_str(), EscapeControls(report.detail).c_str());
  }
  return result;
}

void ForgetCheckIpAnswer() {
  StateLockGuard hold;
  memory_.check_ip_at_ms = 0;
}

UpdateResult SendUpdateInUse(const char *name, int port, bool by_hand) {
  if (!ProviderInUse()) return SendUpdate(name, port);
  return SendProviderUpdate(by_hand);
}

void CopyProviderReport(ProviderReport *report) {
  StateLockGuard hold;
  *report = memory_.report;
}

void ResetProtocolInUseForTesting() {
  StateLockGuard hold;
  memory_ = Memory{};
}
