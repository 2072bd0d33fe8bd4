// SPDX-License-Identifier: GPL-2.0-or-later
// Names the socket layer resolves on the calling thread, without the resolver
// thread: a numeric IPv4 address, and a name of the hosts file when the name
// service switch asks the hosts file first. Neither can wait on a name server,
// so neither needs the deadline's escape; a real DNS lookup never comes here.
//
// Thread rules: thread-safe; reads the files anew on every call.
#pragma once

#include <netinet/in.h>

namespace net::internal {

/// The IPv4 addresses of name when it is numeric or in the hosts file (in the
/// file's order, every line that names it), at most capacity of them; 0 when
/// the name must be asked of the resolver.
/// REQUIRES: name is zero-terminated.
int ResolveLocally(const char *name, in_addr *addresses, int capacity);

/// The same with the two files named: hosts (the hosts file) and switch_conf
/// (the name service switch's configuration). For tests.
int ResolveLocallyWith(const char *name, const char *hosts, const char *switch_conf, in_addr *addresses, int capacity);

}  // namespace net::internal
