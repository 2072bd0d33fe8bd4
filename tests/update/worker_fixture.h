// SPDX-License-Identifier: GPL-2.0-or-later
// A fixture for the update worker: the fake service on ports 80 and 8245,
// the test clock, and two recording windows standing in for the Host and
// Status pages, whose received WM_USER messages are the worker's posts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pm/pm_types.h"
#include "state/update_result.h"
#include "tests/support/fake_service.h"

/// One post the worker made, as a page received it.
struct WorkerPost {
  enum Page { kHost, kStatus } page;
  LONG mp1;  // the form: mp1's low word

  std::int64_t mp2;  // a result whole, or the minutes to the next try
  bool operator==(const WorkerPost &) const = default;
};
std::ostream &operator<<(std::ostream &os, const WorkerPost &post);

inline constexpr WorkerPost HostRefresh{WorkerPost::kHost, 0, 0};
inline constexpr WorkerPost StatusRefresh{WorkerPost::kStatus, 0, 0};
constexpr WorkerPost StatusResult(UpdateResult result) { return {WorkerPost::kStatus, 1, result}; }

/// The answer of the address query: the address as the body's only line.
std::string AddressAnswer(const std::string &address);
/// The answer of an update: status=N in the body.
std::string StatusAnswer(int status);

inline constexpr ULONG kStartTime = 1'800'000'000;  // the test clock's start

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// The posts received so far, after dispatching what is queued.
  std::vector<WorkerPost> Posts();
  /// The error numbers that the result posts so far carried, in their order.
  std::vector<int> CarriedErrors();
  /// Requests the service read whose request line has text in it.
  int CountRequests(const std::string &text) const;

  /// A state record as after loading: host mode, the given source, Daemon on,
  /// interval index 0 (5 minutes), page handles set.
  void PrepareState(USHORT source);

  FakeService service_;
  HWND host_page_ = 0;
  HWND status_page_ = 0;
};
