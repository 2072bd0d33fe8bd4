// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/update/worker_fixture.h"

#include <ostream>

#include "platform/base/clock.h"
#include "platform/pm/pm_win.h"
#include "state/client_state.h"
#include "tests/support/test_clock.h"
#include "update/update_worker.h"

namespace {

// Lets update worker tests run against a fake service and a clock they control, and records the
// WM_USER messages that two object windows receive. Messages wait in the queue until Posts pumps
// it; RecorderProc then appends them to the vectors behind received_ and carried_. SetUp connects
// those pointers and creates the windows, and TearDown drops received_ again. PrepareState is
// called by the test itself after SetUp, because it copies the new window handles into the state
// record.
std::vector<WorkerPost> *received_ = nullptr;
std::vector<int> *carried_ = nullptr;
HWND recorder_host_ = 0;

// A post's mp1 is recorded as its form (the low word); the error number that
// a result carries in the high word is recorded apart.
MRESULT RecorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // While received_ is null, before the first SetUp and after a TearDown, a message only gets the
  // default handling.
  if (msg == WM_USER && received_ != nullptr) {
    received_->push_back({hwnd == recorder_host_ ? WorkerPost::kHost : WorkerPost::kStatus, SHORT1FROMMP(mp1),
                          static_cast<std::int64_t>(mp2)});
    // Refreshes and next-try posts add nothing to carried_, so its indexes do not match those of
    // received_: a refresh followed by a result gives two posts but one number.
    if (SHORT1FROMMP(mp1) == kStatusResult || SHORT1FROMMP(mp1) == kStatusRetriedResult)
      carried_->push_back(SHORT2FROMMP(mp1));
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::vector<WorkerPost> received_posts_;
std::vector<int> carried_errors_;
bool window_system_up_ = false;

}  // namespace

std::ostream &operator<<(std::ostream &os, const WorkerPost &post) {
  return os << "{" << (post.page == WorkerPost::kHost ? "host" : "status") << ", " << post.mp1 << ", " << post.mp2
            << "}";
}

std::string AddressAnswer(const std::string &address) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + address;
}

std::string StatusAnswer(int status) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nstatus=" + std::to_string(status) + "\n";
}

void WorkerTest::SetUp() {
  setenv("KIVRO_NET_TIMEOUT", "5", 1);
  LoadServiceHost();
  UseTestClock(kStartTime);
  ResetUpdateWorkerForTesting();
  // Tests that share a process share one queue and one window class. An ASSERT that fails returns
  // from SetUp, so the flag is set only once all three steps have worked.
  if (!window_system_up_) {
    ClientState.hab = WinInitialize(0);
    ASSERT_NE(ClientState.hab, 0u);
    ASSERT_NE(WinCreateMsgQueue(ClientState.hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(ClientState.hab, "Recorder", RecorderProc, 0, 0));
    window_system_up_ = true;
  }
  host_page_ = WinCreateWindow(HWND_OBJECT, "Recorder", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
  status_page_ = WinCreateWindow(HWND_OBJECT, "Recorder", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr, nullptr);
  ASSERT_NE(host_page_, 0u);
  ASSERT_NE(status_page_, 0u);
  recorder_host_ = host_page_;
  // The vectors outlive the fixture object; without this a test would see the posts of the one
  // before it in the same process.
  received_posts_.clear();
  carried_errors_.clear();
  received_ = &received_posts_;
  carried_ = &carried_errors_;
  ASSERT_TRUE(service_.Start()) << service_.Error();
}

void WorkerTest::TearDown() {
  service_.Stop();
  // Dispatches what is still queued while the windows exist and recording is on, so nothing is
  // left over for the next test.
  Posts();
  received_ = nullptr;
  WinDestroyWindow(host_page_);
  WinDestroyWindow(status_page_);
  UseSystemClock();
}

// Returns a copy of the whole history since SetUp, not just what this call dispatched.
std::vector<WorkerPost> WorkerTest::Posts() {
  QMSG qmsg{};
  while (WinPeekMsg(ClientState.hab, &qmsg, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(ClientState.hab, &qmsg);
  return received_posts_;
}

std::vector<int> WorkerTest::CarriedErrors() {
  Posts();
  return carried_errors_;
}

int WorkerTest::CountRequests(const std::string &text) const {
  int count = 0;
  for (const FakeRequest &request : service_.Requests()) {
    // Only the text before the first newline is searched, so a match in a header or body does not
    // count. Without a newline the whole request is taken.
    const std::string line = request.bytes.substr(0, request.bytes.find('\n'));
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

void WorkerTest::PrepareState(USHORT source) {
  const HAB hab = ClientState.hab;
  // The fresh record wipes hab too, which Posts needs and a later SetUp does not create again,
  // hence the copy. No lock is taken here, so call this before the worker thread starts.
  ClientState = ClientStateRecord{};
  ClientState.hab = hab;
  CopyText(ClientState.Login, "alice");
  CopyText(ClientState.Password, "s3cret");
  CopyText(ClientState.Hostname, "home");
  CopyText(ClientState.Domain, "example.test");
  CopyText(ClientState.Device, "lo");
  ClientState.IpSource = source;
  ClientState.Daemon = 1;
  ClientState.IntervalIndex = 0;
  for (char *address :
       {ClientState.ProxyAddress, ClientState.NatAddress, ClientState.LocalAddress, ClientState.CurrentAddress})
    CopyText(address, kAddressSize, NoAddress);
  ClientState.hwndHostPage = host_page_;
  ClientState.hwndStatusPage = status_page_;
}
