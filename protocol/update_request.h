// The update request: points one dynamic name at CurrentAddress and returns
// the service's status.
#pragma once

#include "state/update_result.h"

/// Sends "/update.php" with username (Login), pass (Password), host or
/// groupname (name, by GroupMode) and ip (CurrentAddress) on port, each value
/// percent-encoded, and returns the number behind the answer's first
/// "status=". Returns -2 to -9 for a failed connection or transfer, and -1
/// when the answer holds no "status=" (the answer is then saved in the error
/// file, see error_file.h). The ClientState inputs are copied under
/// StateLock, held only for the copy; the request's bytes are wiped from
/// RequestBuffer once the answer is read.
/// REQUIRES: name is zero-terminated, at most kNameSize - 1 characters
/// (longer names are cut there); neither lock held by the calling thread.
UpdateResult SendUpdate(const char *name, int port);
