// SPDX-License-Identifier: GPL-2.0-or-later
// ClientState: the one process-wide record of the program.
//
// Settings, detected addresses, flags, the buffer and socket of the one
// protocol transaction, window handles and country information live here, in
// static storage, for the whole process. Every procedure reaches the fields by
// name. Thread rules: the UI thread and UpdateWorker share it; every read or
// write of a field both use is made while holding StateLock, held only for the
// copy or test itself (never across a network operation, a window message, a
// profile write or a sleep).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/base/country_info.h"
#include "platform/base/platform_types.h"
#include "platform/base/text_copy.h"
#include "resources/resource_ids.h"
#include "state/state_lock.h"
#include "state/update_result.h"

/// Sizes of the text fields: 79 characters and a zero, 15 for addresses.
inline constexpr std::size_t kTextSize = 80;
inline constexpr std::size_t kAddressSize = 16;
inline constexpr std::size_t kRequestBufferSize = 8192;
/// The longest answer a transaction keeps; the buffer's last byte is never written.
inline constexpr std::size_t kAnswerCapacity = 8190;
/// A dynamic name at its longest: Hostname, a dot and Domain.
inline constexpr std::size_t kNameSize = 2 * (kTextSize - 1) + 1 + 1;

/// Sizes of a provider's settings, with the zero: a Server of a host name and
/// ":65535", a Path, a CaFile path, a CheckIp address, and a Group of 20
/// full names and their commas.
inline constexpr std::size_t kProviderServerSize = 253 + 6 + 1;
inline constexpr std::size_t kProviderPathSize = 256;
inline constexpr std::size_t kCaFileSize = 4096;
inline constexpr std::size_t kCheckIpSize = 512;
inline constexpr std::size_t kProviderGroupSize = 20 * (253 + 1);

/// An IPv6 address as text, with the zero (INET6_ADDRSTRLEN).
inline constexpr std::size_t kAddress6Size = 46;

/// What the IPv6 key asks of a provider: the A record alone, the A and AAAA
/// records together, or the AAAA record alone. Our own service ignores it.
inline constexpr std::int32_t kIpv6Off = 0;   // IPv6=N or no key
inline constexpr std::int32_t kIpv6Both = 1;  // IPv6=Y
inline constexpr std::int32_t kIpv6Only = 2;  // IPv6=only

/// How a custom provider takes the IPv6 address (IPv6Query).
inline constexpr std::int32_t kIpv6QueryPair = 0;    // myip=<v4>,<v6> (the default)
inline constexpr std::int32_t kIpv6QueryMyipv6 = 1;  // myipv6=<v6>

/// How many results the worker keeps for a Status page that does not exist yet.
inline constexpr int kHeldResultCount = 8;

/// Where the address to register comes from; also the Host page's button ids.
inline constexpr USHORT IpSourceProxy = kProxyButton;  // the service's view on port 8245
inline constexpr USHORT IpSourceNat = kNatButton;      // the service's view on port 80
inline constexpr USHORT IpSourceLocal = kLocalButton;  // the interface named by Device

inline constexpr int kProxyPort = 8245;
inline constexpr int kNatPort = 80;

/// A result the worker reached before the Status page existed, as the page
/// is to receive it.
struct HeldResult {
  UpdateResult result;
  std::int32_t error_number;   // errno of its failing call; 0 for a status
  std::int32_t retry_minutes;  // minutes to its next try; 0 when not retried
  bool goes_on = false;        // a failure that leaves background updating running
};

struct ClientStateRecord {
  // Settings, loaded from and saved to the profile.
  char Login[kTextSize];
  char Password[kTextSize];
  char Hostname[kTextSize];
  char Domain[kTextSize];
  char Group[kTextSize];
  std::int32_t GroupMode;  // 1: the group is updated; 0: Hostname.Domain
  char Device[kTextSize];
  USHORT IpSource;             // one of the three above once loaded
  std::int32_t Daemon;         // background updating ("Repeat all")
  std::int32_t Retry;          // a passing fault is tried again instead of stopping
  std::int32_t IntervalIndex;  // 0 to 4 into IntervalTable
  char LastIP[kAddressSize];
  std::int32_t LastUpdate;  // seconds clock of the last successful update; 0 = none
  std::int32_t X, Y, CX, CY;

  // A dyndns2 provider, loaded from the profile and set on the Service page,
  // so read and written under StateLock; with Provider empty the program
  // speaks our own service's protocol and the others are unused.
  char Provider[kTextSize];                  // "", a provider table name or "custom", as written
  char ProviderServer[kProviderServerSize];  // Server: host[:port]; "" for the table's host
  char ProviderPath[kProviderPathSize];      // Path; "" for the table's (custom: /nic/update)
  std::int32_t ProviderTls;                  // 1: https; 0 only by the profile's Tls=N or the page's box
  char CaFile[kCaFileSize];                  // a PEM bundle instead of the system's store; "" for the store
  char CheckIp[kCheckIpSize];                // the check-ip page; "" for the table's
  char ProviderGroup[kProviderGroupSize];    // Group whole: the names of group mode

  // Dual stack at a provider, loaded from the profile; written back only
  // where the profile held the key or the value is not the default, so an
  // IPv4-only profile stays as it is.
  std::int32_t Ipv6Mode;           // IPv6: kIpv6Off, kIpv6Both or kIpv6Only
  std::int32_t Ipv6Temporary;      // IPv6Temporary: 1 prefers a temporary (privacy) address
  char Ipv6Suffix[kAddress6Size];  // IPv6Suffix: "" for the interface's own address
  std::int32_t Ipv6Query;          // IPv6Query, for custom: kIpv6QueryPair or kIpv6QueryMyipv6
  char LastIP6[kAddress6Size];     // the address of the AAAA record last registered; "" for none

  // Detection and update state, not persisted.
  char ProxyAddress[kAddressSize];
  char NatAddress[kAddressSize];
  char LocalAddress[kAddressSize];
  char CurrentAddress[kAddressSize];
  // The same for the AAAA record, with IPv6 on at a provider; "" for none.
  char LocalAddress6[kAddress6Size];    // the Local source's choice on Device
  char VisibleAddress6[kAddress6Size];  // what the check-ip page saw over IPv6
  char CurrentAddress6[kAddress6Size];  // the IPv6 address the last check found
  std::int32_t ProxyFailed;
  std::int32_t NatFailed;
  std::int32_t SettingsChanged;
  // 1 while the password store could not be read at start and no password
  // has been stored since: Password is then empty for want of the real one,
  // and no update is sent with it.
  std::int32_t PasswordUnreadable;
  // Results the worker reached before the Status page existed, oldest first;
  // the page logs them when it is created, so no result goes unreported.
  HeldResult HeldResults[kHeldResultCount];
  std::int32_t HeldResultCount;

  // The protocol transaction, used only under TransactionLock.
  char RequestBuffer[kRequestBufferSize];
  std::int32_t ServiceSocket = -1;

  // Window system and country, used on the UI thread (the worker reads the two
  // page handles under StateLock).
  HAB hab;
  HMODULE hmodResources;
  HWND hwndFrame;
  HWND hwndHelp;
  std::int32_t HelpAvailable;
  HWND hwndNotebook;
  HWND hwndHostPage;
  HWND hwndStatusPage;
  COUNTRYINFO CountryInfo;
};

/// The one instance.
extern ClientStateRecord ClientState;

/// A copy of one field that both threads use, read under StateLock.
/// REQUIRES: StateLock not held.
template <typename T>
T ReadState(T ClientStateRecord::*field) {
  StateLockGuard hold;
  return ClientState.*field;
}

// Constants.
inline constexpr const char *AppName = "kivro";
inline constexpr const char *NationalAppName = "PM_National";
inline constexpr const char *NoAddress = "---";
inline constexpr const char *AgentName = "OS/2";
inline constexpr const char *ClientVersion = "1.0.0";
inline constexpr const char *ErrorFileName = "kivro.err";
inline constexpr const char *IntervalTable[] = {"5", "10", "20", "30", "60"};
inline constexpr int kIntervalCount = static_cast<int>(std::size(IntervalTable));
inline constexpr int kDefaultIntervalIndex = 3;
static_assert(kDefaultIntervalIndex < kIntervalCount);
inline constexpr const char *DeviceTable[] = {"lan0", "lan1", "lan2", "lan3", "sl0", "lo", "x25"};

/// The longest host name DNS carries: 253 characters, without a final dot.
inline constexpr std::size_t kMaxHostNameLength = 253;

/// The update service's host name, fixed for the run: KIVRO_SERVICE_HOST, else
/// "localhost". Filled by LoadServiceHost.
extern char ServiceHost[256];

/// Reads ServiceHost from the environment. An empty value or one longer than a
/// host name may be (kMaxHostNameLength) keeps "localhost" and says so on standard error.
void LoadServiceHost();

/// The background interval selected by an index, in seconds (300 to 3600).
/// REQUIRES: 0 <= index < kIntervalCount.
std::uint32_t IntervalSeconds(std::int32_t index);

/// The dynamic name kept: Group in group mode, else Hostname, a dot and Domain
/// (the dot always, even when a part is empty), into name[kNameSize].
/// REQUIRES: StateLock held.
void FormName(char *name);

/// The Group text whole: ProviderGroup (the profile's Group, which may be
/// longer than the Group field) while Group still holds its beginning, else
/// Group as the User page set it.
/// REQUIRES: StateLock held.
const char *FullGroup();
