// UpdateResult: the signed outcome of every protocol operation.
//
// Negative values are failures found locally; 0 and above are the update
// service's status numbers (0 is also the success of an address query).
#pragma once

#include <cstdint>

using UpdateResult = std::int32_t;

// Local results.
inline constexpr UpdateResult ResultOk = 0;
inline constexpr UpdateResult ResultConnected = 1;  // ServiceConnect only; never leaves the protocol
inline constexpr UpdateResult ResultNoStatus = -1;
inline constexpr UpdateResult ResultResolveFailed = -2;
inline constexpr UpdateResult ResultNoSocket = -3;
inline constexpr UpdateResult ResultConnectTimedOut = -4;
inline constexpr UpdateResult ResultConnectFailed = -5;
inline constexpr UpdateResult ResultReadTimedOut = -6;
inline constexpr UpdateResult ResultReadFailed = -7;
inline constexpr UpdateResult ResultWriteTimedOut = -8;
inline constexpr UpdateResult ResultWriteFailed = -9;
inline constexpr UpdateResult ResultInterfaceDown = -10;
inline constexpr UpdateResult ResultNoInterfaceAddress = -11;
inline constexpr UpdateResult ResultNoInterfaceStatus = -12;
inline constexpr UpdateResult ResultNoVisibleAddress = -13;
// An answer without a status that could not be saved in the error file.
inline constexpr UpdateResult ResultNoStatusNotSaved = -14;
// The password store is there but could not be read: no update is sent.
inline constexpr UpdateResult ResultPasswordUnreadable = -15;

// Status numbers of the update service.
inline constexpr UpdateResult StatusAlreadySet = 0;
inline constexpr UpdateResult StatusSet = 1;
inline constexpr UpdateResult StatusNoHost = 2;
inline constexpr UpdateResult StatusBadPassword = 3;
inline constexpr UpdateResult StatusNoUser = 4;
inline constexpr UpdateResult StatusBanned = 6;
inline constexpr UpdateResult StatusPrivateAddress = 7;
inline constexpr UpdateResult StatusHostDisabled = 8;
inline constexpr UpdateResult StatusWebRedirect = 9;
inline constexpr UpdateResult StatusNoGroup = 10;
inline constexpr UpdateResult StatusGroupSet = 11;
inline constexpr UpdateResult StatusGroupAlreadySet = 12;
inline constexpr UpdateResult StatusClientDisabled = 99;

/// The one rule of success shared by the worker and the Status page.
constexpr bool IsUpdateSuccess(UpdateResult r) {
  return r == StatusAlreadySet || r == StatusSet || r == StatusGroupSet || r == StatusGroupAlreadySet;
}
