// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/service_connection.h"

#include <cerrno>
#include <cstring>

#include "platform/net/net.h"
#include "platform/net/unique_socket.h"
#include "protocol/transaction_lock.h"
#include "state/client_state.h"

UpdateResult ServiceConnect(int port) {
  RequireTransactionLock("ServiceConnect");
  hostent *entry = net::gethostbyname(ServiceHost);
  if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
    return ResultResolveFailed;
  }
  // Only the first address is ever tried.
  in_addr address;
  // The resolver gives the address in network byte order, so it is copied as it stands, while the
  // port below has to be swapped. The copy also avoids reading an in_addr through a char pointer.
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);

  sockaddr_in service;
  std::memset(&service, 0, sizeof service);
  service.sin_family = AF_INET;
  service.sin_port = net::bswap(static_cast<std::uint16_t>(port & 0xFFFF));
  service.sin_addr = address;
  static_assert(sizeof service == 16, "the IPv4 socket address is 16 bytes");

  net::UniqueSocket s(net::socket(AF_INET, SOCK_STREAM, 0));
  if (!s.valid()) return ResultNoSocket;  // errno is the socket call's
  // On a failed connect the owner closes the socket and keeps the connect's
  // own error number, for the line of the result.
  if (net::connect(s.get(), reinterpret_cast<const sockaddr *>(&service), sizeof service) < 0)
    return net::sock_errno() == net::SOCETIMEDOUT ? ResultConnectTimedOut : ResultConnectFailed;
  // Release takes the socket away from s, whose destructor would otherwise close it on return and
  // leave ServiceSocket naming a closed descriptor.
  ClientState.ServiceSocket = s.Release();
  return ResultConnected;
}

UpdateResult SendAll(int socket, const char *data, std::uint32_t length) {
  std::uint32_t sent = 0;
  while (sent < length) {
    // A send may take only a part: of 300 bytes with 200 taken, the next call starts at data + 200
    // and offers 100.
    const int n = net::send(socket, data + sent, static_cast<int>(length - sent), 0);
    if (n <= 0) return net::sock_errno() == net::SOCEWOULDBLOCK ? ResultWriteTimedOut : ResultWriteFailed;
    sent += static_cast<std::uint32_t>(n);
  }
  return length;
}

UpdateResult ReceiveAll(int socket, char *buffer, std::uint32_t capacity) {
  std::uint32_t received = 0;
  while (received < capacity) {
    const int n = net::recv(socket, buffer + received, static_cast<int>(capacity - received), 0);
    if (n < 0) return net::sock_errno() == net::SOCEWOULDBLOCK ? ResultReadTimedOut : ResultReadFailed;
    // The peer's close is the normal end of an answer, even before the first byte, which gives 0
    // and no failure.
    if (n == 0) return received;
    received += static_cast<std::uint32_t>(n);
  }
  return capacity;
}

UpdateResult ServiceTransact() {
  RequireTransactionLock("ServiceTransact");
  char *buffer = ClientState.RequestBuffer;
  // The bound keeps the scan inside RequestBuffer even when no zero stands in it.
  const std::size_t length = strnlen(buffer, kRequestBufferSize - 1);
  const UpdateResult sent = SendAll(ClientState.ServiceSocket, buffer, static_cast<std::uint32_t>(length));
  // Counts and failures share one type, so the failure test must come before the value is used as
  // a count or, below, as an index.
  if (IsOwnFailure(sent)) return sent;
  // The answer overwrites the request in the same buffer, so the request cannot be sent again from
  // there.
  const UpdateResult received = ReceiveAll(ClientState.ServiceSocket, buffer, kAnswerCapacity);
  if (IsOwnFailure(received)) return received;
  buffer[received] = '\0';
  // Counting the zero byte keeps an empty answer apart from a count of 0: no bytes give 1, 120
  // bytes give 121.
  return received + 1;
}
