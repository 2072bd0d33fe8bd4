// SPDX-License-Identifier: GPL-2.0-or-later
// The logbook as it fills: resident memory and the time of one line when the
// logbook holds 1, 5,000, 10,000 and 20,000 lines, headless and on a display.
//
// Each face runs in a process of its own, so that the headless figures carry
// no Qt: bench_logbook is the headless face and the driver, bench_logbook_qt
// the same loop through the Qt display module (offscreen). The driver runs
// the two faces in turn, --rounds times, and prints the medians side by side
// with their ratios.
//
// One line is what the Status page does with a worker's result: LogResult
// with a time stamp (the stamp at the top, then the line behind it), its copy
// on standard error (sent to /dev/null here) and, on a display, the Qt events
// that the change leaves (layout and painting), as the message loop runs them
// before it waits again.
//
//   build-bench/bench_logbook                     # both faces, 3 rounds
//   build-bench/bench_logbook --rounds 5 --at 1,5000,10000,20000 --sample 200
//   build-bench/bench_logbook --face headless     # one face, its own figures

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef KIVRO_BENCH_QT
#include <QCoreApplication>
#endif

#include "platform/pm/pm_win.h"
#include "platform/pm/window_query.h"
#include "resources/program_resources.h"
#include "state/client_state.h"
#include "state/update_result.h"
#include "update/log_result.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string face;  // empty: the driver
  std::vector<long> at = {1, 5000, 10000, 20000};
  long sample = 200;  // lines timed at each count
  int rounds = 3;
};

/// One figure of one face: the logbook held `lines` when `sample` lines were
/// timed; resident memory after them.
struct Figure {
  long lines = 0;
  double mean_us = 0;
  double max_us = 0;
  long rss_kb = 0;
};

long StatusKb(const char *key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  }
  return -1;
}

MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

/// What the message loop does between two results: on a display, the Qt
/// events the change left (layout, painting).
void RunPendingEvents() {
#ifdef KIVRO_BENCH_QT
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
#endif
}

/// The face of this process: fills a shown logbook line by line and times
/// the lines at each count of options.at.
int RunFace(const Options &options) {
#ifdef KIVRO_BENCH_QT
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
#else
  unsetenv("QT_QPA_PLATFORM");
#endif
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  WinSetProgramResources(ProgramResources());
  const HAB hab = WinInitialize(0);
  if (hab == 0 || WinCreateMsgQueue(hab, 0) == 0) {
    std::fprintf(stderr, "bench_logbook: no window system\n");
    return 1;
  }
#ifdef KIVRO_BENCH_QT
  if (!WinQueryDisplayActive()) {
    std::fprintf(stderr, "bench_logbook_qt: the Qt display did not load (kivro-pm-qt.so beside the program?)\n");
    return 1;
  }
#endif
  ClientState.hab = hab;
  ClientState.CountryInfo.country = 1;
  ClientState.CountryInfo.fsTimeFmt = 1;
  CopyText(ClientState.CountryInfo.szTimeSeparator, ":");
  CopyText(ClientState.CurrentAddress, "203.0.113.7");
  LoadServiceHost();

  WinRegisterClass(hab, "BenchLogbook", ClientProc, 0, 0);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_TASKLIST;
  HWND client = 0;
  const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "BenchLogbook", "Logbook", 0, 0, 1, &client);
  const HWND logbook =
      WinCreateWindow(client, WC_MLE, "", MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL | MLS_READONLY | WS_VISIBLE, 10, 10,
                      500, 300, client, HWND_TOP, 295, nullptr, nullptr);
  if (frame == 0 || logbook == 0) {
    std::fprintf(stderr, "bench_logbook: no logbook window\n");
    return 1;
  }
  WinSetWindowPos(frame, HWND_TOP, 40, 40, 540, 360, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
  RunPendingEvents();

  // The lines' copies on standard error would measure the terminal.
  fflush(stderr);
  const int saved_stderr = dup(2);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(null, 2);

  std::vector<Figure> figures;
  long lines = 0;
  for (long count : options.at) {
    while (lines < count) {
      LogResult(logbook, StatusSet, "home.example.org");
      RunPendingEvents();
      ++lines;
    }
    Figure f;
    f.lines = count;
    double total = 0;
    for (long i = 0; i < options.sample; ++i) {
      const auto start = Clock::now();
      LogResult(logbook, StatusSet, "home.example.org");
      RunPendingEvents();
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      total += us;
      f.max_us = std::max(f.max_us, us);
      ++lines;
    }
    f.mean_us = total / static_cast<double>(options.sample);
    f.rss_kb = StatusKb("VmRSS");
    figures.push_back(f);
  }
  const LONG kept = LONGFROMMR(WinSendMsg(logbook, MLM_QUERYLINECOUNT, 0, 0));

  dup2(saved_stderr, 2);
  for (const Figure &f : figures) std::printf("figure %ld %.3f %.3f %ld\n", f.lines, f.mean_us, f.max_us, f.rss_kb);
  std::printf("kept %ld of %ld\n", static_cast<long>(kept), lines);
  std::printf("peak %ld\n", StatusKb("VmHWM"));
  WinDestroyWindow(frame);
  WinTerminate(hab);
  return 0;
}

// ---- The driver ------------------------------------------------------------

struct FaceRun {
  std::vector<Figure> figures;
  long peak_kb = 0;
  std::string kept;
};

std::string Join(const std::vector<long> &values) {
  std::string out;
  for (long v : values) {
    if (!out.empty()) out += ',';
    out += std::to_string(v);
  }
  return out;
}

/// Runs one face in a child process and reads its figures.
bool RunChild(const std::string &program, const std::string &face, const Options &options, FaceRun *run) {
  char output[] = "/tmp/kivro-bench-logbook-XXXXXX";
  const int fd = mkstemp(output);
  if (fd < 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  const std::string at = Join(options.at), sample = std::to_string(options.sample);
  std::vector<std::string> args = {program, "--face", face, "--at", at, "--sample", sample};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  int status = 0;
  const bool ok = spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::ifstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "figure") {
      Figure f;
      words >> f.lines >> f.mean_us >> f.max_us >> f.rss_kb;
      run->figures.push_back(f);
    } else if (word == "peak") {
      words >> run->peak_kb;
    } else if (word == "kept") {
      run->kept = line.substr(5);
    }
  }
  unlink(output);
  if (!ok) std::fprintf(stderr, "bench_logbook: %s failed (status %d)\n", program.c_str(), status);
  return ok && run->figures.size() == options.at.size();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int RunDriver(const Options &options) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  const std::string headless = self;
  const std::string display = headless + "_qt";
  const bool with_display = access(display.c_str(), X_OK) == 0;
  std::map<std::string, std::vector<FaceRun>> runs;
  for (int round = 0; round < options.rounds; ++round) {
    for (const std::string &face : {std::string("headless"), std::string("display")}) {
      if (face == "display" && !with_display) continue;
      FaceRun run;
      if (!RunChild(face == "headless" ? headless : display, face, options, &run)) return 1;
      runs[face].push_back(run);
    }
  }
  std::printf(
      "Median of %d rounds, faces interleaved; time of one line (mean of %ld lines timed\n"
      "at each count, and the slowest of them), resident memory after them.\n\n",
      options.rounds, options.sample);
  std::printf("| lines held | face | time per line | slowest | RSS |\n|---|---|---|---|---|\n");
  std::map<std::string, std::vector<double>> means, rss;
  for (std::size_t i = 0; i < options.at.size(); ++i) {
    for (const std::string &face : {std::string("headless"), std::string("display")}) {
      if (runs[face].empty()) continue;
      std::vector<double> mean, slowest, kb;
      for (const FaceRun &r : runs[face]) {
        mean.push_back(r.figures[i].mean_us);
        slowest.push_back(r.figures[i].max_us);
        kb.push_back(static_cast<double>(r.figures[i].rss_kb));
      }
      means[face].push_back(Median(mean));
      rss[face].push_back(Median(kb));
      std::printf("| %ld | %s | %.1f µs | %.1f µs | %.1f MB |\n", options.at[i], face.c_str(), Median(mean),
                  Median(slowest), Median(kb) / 1024.0);
    }
  }
  for (const std::string &face : {std::string("headless"), std::string("display")}) {
    if (runs[face].empty()) continue;
    std::vector<double> peak;
    for (const FaceRun &r : runs[face]) peak.push_back(static_cast<double>(r.peak_kb));
    std::printf("\n%s: peak RSS %.1f MB; lines kept %s", face.c_str(), Median(peak) / 1024.0,
                runs[face].front().kept.c_str());
  }
  std::printf("\n");
  if (!runs["display"].empty()) {
    std::printf("\nRatios display/headless:");
    for (std::size_t i = 0; i < options.at.size(); ++i) {
      std::printf(" %ld lines: time x%.1f, RSS x%.1f;", options.at[i], means["display"][i] / means["headless"][i],
                  rss["display"][i] / rss["headless"][i]);
    }
    std::printf("\n");
  }
  const auto &first = means["headless"];
  std::printf("Growth from the first count to the last, time per line: headless x%.2f", first.back() / first.front());
  if (!means["display"].empty()) std::printf(", display x%.2f", means["display"].back() / means["display"].front());
  std::printf("\n");
  return 0;
}

bool ParseOptions(int argc, char **argv, Options *options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (arg == "--face") {
      options->face = value;
    } else if (arg == "--rounds") {
      options->rounds = std::atoi(value.c_str());
    } else if (arg == "--sample") {
      options->sample = std::atol(value.c_str());
    } else if (arg == "--at") {
      options->at.clear();
      std::istringstream list(value);
      std::string item;
      while (std::getline(list, item, ',')) options->at.push_back(std::atol(item.c_str()));
    } else {
      return false;
    }
  }
  return options->rounds > 0 && options->sample > 0 && !options->at.empty() &&
         std::is_sorted(options->at.begin(), options->at.end()) && options->at.front() > 0;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s [--rounds N] [--at 1,5000,10000,20000] [--sample N] [--face headless|display]\n",
                 argv[0]);
    return 2;
  }
  return options.face.empty() ? RunDriver(options) : RunFace(options);
}
