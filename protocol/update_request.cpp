// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/update_request.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/net/net.h"
#include "protocol/answer_parse.h"
#include "protocol/error_file.h"
#include "protocol/service_connection.h"
#include "protocol/transaction_lock.h"
#include "state/client_state.h"

namespace {

constexpr std::size_t Length(const char *text) { return std::string_view(text).size(); }

constexpr const char kHostForm[] = "http://%s/update.php?username=%s&pass=%s&host=%s";
constexpr const char kGroupForm[] = "http://%s/update.php?username=%s&pass=%s&groupname=%s";
constexpr const char kRequestForm[] = "GET %s&ip=%s HTTP/1.0\nUser-Agent: %s QEV %s\n\n";

constexpr std::size_t kEncodedTextSize = PercentEncodedSize(kTextSize - 1);
constexpr std::size_t kEncodedNameSize = PercentEncodedSize(kNameSize - 1);
constexpr std::size_t kEncodedAddressSize = PercentEncodedSize(kAddressSize - 1);

// The URL area holds the group form (the longer one) with every value at its
// longest and encoded whole, so no update is ever refused or cut for length.
constexpr std::size_t kUrlSize = Length(kGroupForm) - 4 * Length("%s") + (sizeof ServiceHost - 1) +
                                 2 * (kEncodedTextSize - 1) + (kEncodedNameSize - 1) + 1;

constexpr std::size_t kLongestRequest = Length(kRequestForm) - 4 * Length("%s") + (kUrlSize - 1) +
                                        (kEncodedAddressSize - 1) + Length(AgentName) + Length(ClientVersion);
static_assert(kLongestRequest + 1 <= kRequestBufferSize, "the longest update request fits RequestBuffer");

// The account texts and the address, copied under StateLock, then encoded.
struct UpdateInputs {
  bool group_mode;
  char login[kTextSize];
  char password[kTextSize];
  char address[kAddressSize];
};

void CopyInputs(UpdateInputs *inputs) {
  StateLockGuard lock;
  inputs->group_mode = ClientState.GroupMode != 0;
  CopyTextN(inputs->login, sizeof inputs->login, ClientState.Login, sizeof ClientState.Login);
  CopyTextN(inputs->password, sizeof inputs->password, ClientState.Password, sizeof ClientState.Password);
  CopyTextN(inputs->address, sizeof inputs->address, ClientState.CurrentAddress, sizeof ClientState.CurrentAddress);
}

void WriteRequest(const UpdateInputs &inputs, const char *encoded_password, const char *name) {
  char login[kEncodedTextSize];
  char encoded_name[kEncodedNameSize];
  char address[kEncodedAddressSize];
  char url[kUrlSize];
  // A name past its limit is cut at the limit rather than overrun a buffer.
  char bounded_name[kNameSize];
  CopyTextN(bounded_name, sizeof bounded_name, name, sizeof bounded_name - 1);

  PercentEncode(login, sizeof login, inputs.login);
  PercentEncode(encoded_name, sizeof encoded_name, bounded_name);
  PercentEncode(address, sizeof address, inputs.address);
  std::snprintf(url, sizeof url, inputs.group_mode ? kGroupForm : kHostForm, ServiceHost, login, encoded_password,
                encoded_name);
  std::snprintf(ClientState.RequestBuffer, kRequestBufferSize, kRequestForm, url, address, AgentName, ClientVersion);
  // The URL holds the password: it must not linger on the stack.
  sodium_memzero(url, sizeof url);
}

/// True when the password store could not be read and no password has been
/// entered since: an update would go out with an empty password.
bool PasswordUnreadable() {
  StateLockGuard lock;
  return ClientState.PasswordUnreadable != 0 && ClientState.Password[0] == '\0';
}

/// The status of the answer of r bytes in RequestBuffer, as the service sent
/// it; an answer without one goes to the error file with the password masked
/// in both its forms.
UpdateResult ReadStatus(std::int32_t r, const char *password, const char *encoded_password) {
  std::int32_t status = 0;
  if (ScanStatus(ClientState.RequestBuffer, r, &status)) return status;
  const char *const masked[] = {password, encoded_password};
  if (WriteErrorFile(ClientState.RequestBuffer, static_cast<std::size_t>(r), masked)) return ResultNoStatus;
  return ResultNoStatusNotSaved;
}

}  // namespace

UpdateResult SendUpdate(const char *name, int port) {
  if (PasswordUnreadable()) return ResultPasswordUnreadable;
  TransactionLockGuard transaction;
  const UpdateResult connected = ServiceConnect(port);
  if (connected != ResultConnected) return connected;

  UpdateInputs inputs;
  CopyInputs(&inputs);
  char encoded_password[kEncodedTextSize];
  PercentEncode(encoded_password, sizeof encoded_password, inputs.password);
  WriteRequest(inputs, encoded_password, name);

  UpdateResult result = ServiceTransact();
  // errno as the failing send or recv left it, or later as the error file
  // did, for the line of the result.
  int error = errno;
  net::soclose(ClientState.ServiceSocket);
  if (!IsOwnFailure(result)) {
    result = ReadStatus(static_cast<std::int32_t>(result), inputs.password, encoded_password);
    error = errno;
  }

  // The clear copies live only as long as the transaction: the request, and
  // an answer that may echo it, are wiped with them.
  sodium_memzero(inputs.password, sizeof inputs.password);
  sodium_memzero(encoded_password, sizeof encoded_password);
  sodium_memzero(ClientState.RequestBuffer, sizeof ClientState.RequestBuffer);
  errno = error;
  return result;
}
