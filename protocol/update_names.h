// SPDX-License-Identifier: GPL-2.0-or-later
// The names one dyndns2 update points at the address: Hostname.Domain in host
// mode, or the comma-separated full names of Group in group mode, each checked
// to be a host name before anything is sent. Pure functions.
// Thread rules: any thread; no shared state.
#pragma once

#include <cstddef>

#include "state/client_state.h"
#include "state/host_name.h"

/// The most names one request carries.
inline constexpr int kMaxUpdateNames = 20;

/// The names joined by commas, at their longest, with the zero.
inline constexpr std::size_t kUpdateNamesSize = kMaxUpdateNames * (kMaxHostNameLength + 1);

/// The names of one update, in the order given.
struct UpdateNames {
  int count;
  char joined[kUpdateNamesSize];  // "a.example,b.example": the hostname value
};

/// Why a text gave no names.
enum class NamesResult : unsigned char {
  kOk,
  kEmpty,      // no name at all
  kBadName,    // a name that is no host name (an empty one between commas too)
  kTooMany,    // more than kMaxUpdateNames
  kDuplicate,  // the same name twice (answers would not tell them apart)
};

/// The one name of host mode, hostname, a dot and domain, both parts given.
/// A final dot of the joined name is dropped (it names the same host).
/// REQUIRES: hostname and domain zero-terminated.
NamesResult HostModeNames(const char *hostname, const char *domain, UpdateNames *names);

/// The names of group mode: group split at its commas, spaces and tabs around
/// each name trimmed, a final dot of each dropped. *bad_index (when not null)
/// is set to the 0-based position of the name that made the result kBadName
/// or kDuplicate.
/// REQUIRES: group zero-terminated.
NamesResult GroupModeNames(const char *group, UpdateNames *names, int *bad_index);

/// Copies the name at index into out[size] (cut to fit); "" past the last.
/// REQUIRES: size > 0.
void NameAt(const UpdateNames &names, int index, char *out, std::size_t size);
