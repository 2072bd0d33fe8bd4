// SPDX-License-Identifier: GPL-2.0-or-later
// fake-service: the scriptable fake update service as a command, for
// end-to-end tests of the real program.
//
//   fake-service [--address A] [--port N]... [--script FILE] [--record FILE]
//                [--ready FILE]
//
// Listens on A (127.0.0.1) on each --port (80 and 8245 when none is given; 0
// picks a free one), plays the script's actions (see fake_service.h for the
// format), appends every request to the record file as it is read, and once
// listening writes "PORT PORT ...\n" to the ready file (renamed into place, so
// it appears whole). Runs until SIGTERM or SIGINT; exits 2 on bad arguments
// or a bad script, 1 when a port cannot be bound.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "tests/support/fake_service.h"

namespace {

struct RecordFile {
  std::mutex mutex;
  std::FILE *file = nullptr;
};

void AppendRecord(const FakeRequest &request, void *context) {
  auto *record = static_cast<RecordFile *>(context);
  const std::string text = FormatFakeRecord(request);
  std::lock_guard<std::mutex> lock(record->mutex);
  std::fwrite(text.data(), 1, text.size(), record->file);
  std::fflush(record->file);
}

int Usage(const char *why) {
  std::fprintf(stderr, "fake-service: %s\n", why);
  std::fprintf(stderr,
               "usage: fake-service [--address A] [--port N]... [--script FILE] [--record FILE] [--ready FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  FakeService::Options options;
  options.ports.clear();
  std::string script_path, record_path, ready_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage(("a value is missing behind " + arg).c_str());
    const std::string value = argv[++i];
    if (arg == "--address") {
      options.address = value;
    } else if (arg == "--port") {
      char *end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) return Usage("--port takes 0 to 65535");
      options.ports.push_back(static_cast<int>(port));
    } else if (arg == "--script") {
      script_path = value;
    } else if (arg == "--record") {
      record_path = value;
    } else if (arg == "--ready") {
      ready_path = value;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  if (options.ports.empty()) options.ports = {80, 8245};

  // The signals are taken by sigwait below, never by a service thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  RecordFile record;
  FakeService service(options);
  if (!record_path.empty()) {
    record.file = std::fopen(record_path.c_str(), "ab");
    if (record.file == nullptr) {
      std::fprintf(stderr, "fake-service: cannot open %s: %s\n", record_path.c_str(), std::strerror(errno));
      return 2;
    }
    service.SetRecordHook(AppendRecord, &record);
  }
  if (!service.Start()) {
    std::fprintf(stderr, "fake-service: %s\n", service.Error().c_str());
    return 1;
  }
  if (!script_path.empty()) {
    std::ifstream in(script_path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "fake-service: cannot read %s\n", script_path.c_str());
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!ApplyFakeScript(service, text.str(), &error)) {
      std::fprintf(stderr, "fake-service: %s: %s\n", script_path.c_str(), error.c_str());
      return 2;
    }
  }
  if (!ready_path.empty()) {
    const std::string temporary = ready_path + ".tmp";
    std::FILE *ready = std::fopen(temporary.c_str(), "w");
    if (ready == nullptr) {
      std::fprintf(stderr, "fake-service: cannot write %s\n", temporary.c_str());
      return 2;
    }
    for (std::size_t i = 0; i < options.ports.size(); ++i) {
      std::fprintf(ready, i == 0 ? "%d" : " %d", service.Port(i));
    }
    std::fputc('\n', ready);
    std::fclose(ready);
    std::rename(temporary.c_str(), ready_path.c_str());
  }

  int signal_number = 0;
  sigwait(&signals, &signal_number);
  service.Stop();
  if (record.file != nullptr) std::fclose(record.file);
  return 0;
}
