// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/net/ipv6_addresses.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/base/unique_fd.h"

namespace net {
namespace {

struct DumpRequest {
  nlmsghdr header;
  ifaddrmsg record;
};

enum class Batch { kMore, kDone, kFailed };

// Reads the messages of one datagram of the dump's answer into the list.
Batch TakeBatch(const unsigned char *buffer, std::size_t size, unsigned sequence, int index, Ipv6Candidate *candidates,
                int max, int *count, bool *interrupted, int *error) {
  for (std::size_t at = 0; at < size && size - at >= sizeof(nlmsghdr);) {
    nlmsghdr header;
    std::memcpy(&header, buffer + at, sizeof header);
    if (header.nlmsg_len < sizeof header || header.nlmsg_len > size - at) {
      *error = EPROTO;
      return Batch::kFailed;
    }
    if (header.nlmsg_seq == sequence) {
      if ((header.nlmsg_flags & NLM_F_DUMP_INTR) != 0) *interrupted = true;
      if (header.nlmsg_type == NLMSG_DONE) return Batch::kDone;
      if (header.nlmsg_type == NLMSG_ERROR) {
        nlmsgerr failure{};
        if (header.nlmsg_len >= NLMSG_LENGTH(sizeof failure)) {
          std::memcpy(&failure, buffer + at + NLMSG_HDRLEN, sizeof failure);
        }
        *error = failure.error < 0 ? -failure.error : EPROTO;
        return Batch::kFailed;
      }
      Ipv6Candidate candidate;
      if (ParseIpv6AddressMessage(buffer + at, header.nlmsg_len, &candidate) && candidate.interface_index == index &&
          *count < max) {
        candidates[(*count)++] = candidate;
      }
    }
    at += NLMSG_ALIGN(header.nlmsg_len);
  }
  return Batch::kMore;
}

}  // namespace

int ReadIpv6Addresses(const char *interface_name, Ipv6Candidate *candidates, int max, int *count) {
  *count = 0;
  if (interface_name == nullptr) return ENODEV;
  const unsigned index = if_nametoindex(interface_name);
  if (index == 0) return ENODEV;
  UniqueFd fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd.valid()) return errno;
  timeval wait{kIpv6DumpWaitMs / 1000, (kIpv6DumpWaitMs % 1000) * 1000};
  if (setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) return errno;

  // A datagram of a dump holds up to 32 KiB; more than a thread's stack
  // should give.
  constexpr std::size_t kBufferSize = 32768;
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferSize]);
  // A dump that addresses changed during is marked interrupted and may
  // lack some: it is asked again, a few times at most, each time with a
  // sequence number of its own so that the rest of an earlier one is ignored.
  constexpr unsigned kAttempts = 3;
  for (unsigned sequence = 1;; ++sequence) {
    DumpRequest request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    request.header.nlmsg_type = RTM_GETADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.record.ifa_family = AF_INET6;
    request.record.ifa_index = index;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr *>(&kernel),
               sizeof kernel) < 0) {
      return errno;
    }
    *count = 0;
    bool interrupted = false;
    Batch batch = Batch::kMore;
    while (batch == Batch::kMore) {
      sockaddr_nl from{};
      socklen_t from_length = sizeof from;
      const ssize_t got =
          recvfrom(fd.get(), buffer.get(), kBufferSize, 0, reinterpret_cast<sockaddr *>(&from), &from_length);
      if (got < 0) {
        if (errno == EINTR) continue;
        const int error = errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
        *count = 0;
        return error;
      }
      // Only the kernel's answer counts, never a datagram another process sent.
      if (from.nl_pid != 0) continue;
      int error = 0;
      batch = TakeBatch(buffer.get(), static_cast<std::size_t>(got), sequence, static_cast<int>(index), candidates, max,
                        count, &interrupted, &error);
      if (batch == Batch::kFailed) {
        *count = 0;
        return error;
      }
    }
    if (!interrupted || sequence == kAttempts) return 0;
  }
}

}  // namespace net
