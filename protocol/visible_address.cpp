// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/visible_address.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/text_copy.h"
#include "platform/net/net.h"
#include "protocol/answer_parse.h"
#include "protocol/service_connection.h"
#include "protocol/transaction_lock.h"
#include "state/client_state.h"

UpdateResult QueryVisibleAddress(char *out, int port) {
  {
    StateLockGuard lock;
    CopyText(out, kAddressSize, NoAddress);
  }

  TransactionLockGuard transaction;
  const UpdateResult connected = ServiceConnect(port);
  if (connected != ResultConnected) return connected;

  char *buffer = ClientState.RequestBuffer;
  std::snprintf(buffer, kRequestBufferSize, "GET http://%s/ip.php HTTP/1.0\nUser-Agent: %s QEV %s\n\n", ServiceHost,
                AgentName, ClientVersion);
  const UpdateResult r = ServiceTransact();
  const int transfer_errno = errno;  // the failing send's or recv's, for the line of the result
  net::soclose(ClientState.ServiceSocket);
  if (IsOwnFailure(r)) {
    errno = transfer_errno;
    return r;
  }

  const char *line = LastLine(buffer);
  if (line == nullptr) return ResultNoVisibleAddress;
  const std::size_t length = std::strlen(line);
  // An address text holds 15 characters; a longer line is no address. Nor is
  // one that is not text: it could be neither shown nor saved as LastIP, so
  // an update would be logged as set to what no later start knows.
  if (length >= kAddressSize || !IsUtf8Text(line, length)) return ResultNoVisibleAddress;
  {
    StateLockGuard lock;
    std::memcpy(out, line, length + 1);
  }
  return ResultOk;
}
