// SPDX-License-Identifier: GPL-2.0-or-later
// The update request: points one dynamic name at CurrentAddress and returns
// the service's status.
#pragma once

#include "state/update_result.h"

/// Sends "/update.php" with username (Login), pass (Password), host or
/// groupname (name, by GroupMode) and ip (CurrentAddress) on port, each value
/// percent-encoded, and returns the number behind the answer's first
/// "status=", whatever it is, as the service's status. Its own failures:
/// those of ServiceConnect and ServiceTransact for a failed connection or
/// transfer (errno then the failing call's error number); ResultNoStatus when
/// the answer holds no "status=" and was saved in the error file (see
/// error_file.h), ResultNoStatusNotSaved when it could not be saved there
/// (errno says why); ResultPasswordUnreadable, with nothing sent, when the
/// password store could not be read and Password is empty for want of it.
/// The ClientState inputs are copied under StateLock, held only for the copy;
/// the clear copies of the password, the request and the answer (which may
/// echo it) are wiped before the return.
/// REQUIRES: name is zero-terminated, at most kNameSize - 1 characters
/// (longer names are cut there); neither lock held by the calling thread.
UpdateResult SendUpdate(const char *name, int port);
