// SPDX-License-Identifier: GPL-2.0-or-later
// The program's messages on standard error: whole lines with the program's
// name, however long, and never mixed when threads speak at once.
#include "platform/base/diagnose.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

namespace {

// Standard error goes to a file of its own for the scope.
class CapturedStderr {
 public:
  // Flushes first, so text already buffered goes to the old target. Swapping descriptor 2 rather
  // than the stream also catches output written past stdio.
  CapturedStderr() {
    std::fflush(stderr);
    saved_ = dup(2);
    char name[] = "/tmp/kivro-diagnose.XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    dup2(fd, 2);
    // Descriptor 2 now refers to the same open file and keeps it open.
    close(fd);
  }
  ~CapturedStderr() {
    Restore();
    unlink(path_.c_str());
  }
  // Ends the capture before reading, so later messages go to the real standard error again.
  std::string Text() {
    Restore();
    return ReadFile(path_);
  }

 private:
  // Acts once: saved_ is -1 afterwards, so the destructor after Text() does not close the
  // descriptor twice.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
  std::string path_;
};

TEST(Diagnose, writes_one_line_with_the_program_name) {
  CapturedStderr captured;
  Diagnose("the profile %s cannot be read (%s)", "/x/kivro.ini", "No such file");
  Diagnose("%s", std::string(20000, 'x').c_str());
  EXPECT_EQ(captured.Text(),
            "kivro: the profile /x/kivro.ini cannot be read (No such file)\nkivro: " + std::string(20000, 'x') + "\n");
}

TEST(Diagnose, lines_of_threads_speaking_at_once_stay_whole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  constexpr std::size_t kLength = 3000;  // beyond one stdio buffer
  CapturedStderr captured;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread repeats a letter of its own, so two letters in one line betray mixed output.
      const std::string text(kLength, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) Diagnose("%s", text.c_str());
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::istringstream lines(captured.Text());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // "kivro: " has 7 characters, so a whole line has 3007; getline drops the line end.
    ASSERT_EQ(line.size(), kLength + 7) << "line " << count;
    ASSERT_EQ(line.substr(0, 7), "kivro: ");
    // line[7] is the first letter of the text, and all that follow must equal it.
    ASSERT_EQ(line.find_first_not_of(line[7], 7), std::string::npos) << "line " << count << " is mixed";
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
