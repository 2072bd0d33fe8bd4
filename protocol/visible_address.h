// SPDX-License-Identifier: GPL-2.0-or-later
// The address that the update service sees the request coming from.
//
// One transaction on the chosen port asks "/ip.php"; the address is the last
// line of the answer, headers included.
#pragma once

#include "state/update_result.h"

/// Sets out[16] to NoAddress, then asks the service on port and copies the
/// text behind the answer's last LF into out, byte for byte. Returns
/// ResultOk, a failure of the connection or transfer (errno then the failing
/// call's error number), or ResultNoVisibleAddress when the answer holds no
/// LF or its last line is longer than 15 characters (out keeps NoAddress
/// then). out may be a ClientState field: it is written under
/// StateLock, held only for the copy.
/// REQUIRES: out holds 16 bytes; neither lock held by the calling thread.
UpdateResult QueryVisibleAddress(char *out, int port);
