#include "tests/tools/service_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Waits for pid to end until the deadline; its exit code, or -1.
int WaitUntil(pid_t pid, Clock::time_point deadline, bool &ended) {
  ended = false;
  while (true) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      ended = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int KillAndReap(pid_t pid) {
  bool ended = false;
  int code = WaitUntil(pid, Clock::now() + std::chrono::seconds(5), ended);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    code = -1;
  }
  return code;
}

pid_t Spawn(const std::vector<std::string> &args, const std::string &stdin_path, const std::string &out_path,
            const std::string &err_path) {
  std::vector<std::string> full = {KIVRO_UPDATE_SERVICE_BINARY};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &arg : full) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/update-service-test.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string &path, const std::string &contents, int mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
  }
  chmod(path.c_str(), static_cast<mode_t>(mode));
}

ExitResult RunServiceBinary(const std::vector<std::string> &args, const std::string &stdin_text,
                            std::chrono::milliseconds timeout) {
  TempDir io;
  WriteFile(io.File("in"), stdin_text);
  ExitResult result;
  const pid_t pid = Spawn(args, io.File("in"), io.File("out"), io.File("err"));
  if (pid < 0) return result;
  bool ended = false;
  result.code = WaitUntil(pid, Clock::now() + timeout, ended);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  result.out = ReadFile(io.File("out"));
  result.err = ReadFile(io.File("err"));
  return result;
}

ServiceProcess::~ServiceProcess() { Stop(); }

bool ServiceProcess::Start(const std::vector<std::string> &extra_args) {
  std::filesystem::remove(ready_path());
  std::vector<std::string> args = {"--config", config_path(), "--state", state_path(), "--port",       "0",
                                   "--port",   "0",           "--log",   log_path(),   "--ready-file", ready_path()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  pid_ = Spawn(args, "/dev/null", dir_.File("stdout.txt"), dir_.File("stderr.txt"));
  if (pid_ < 0) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    if (std::filesystem::exists(ready_path())) {
      std::istringstream in(ReadFile(ready_path()));
      ports_.clear();
      for (int port = 0; in >> port;) ports_.push_back(port);
      return ports_.size() == 2;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

int ServiceProcess::Stop() {
  if (pid_ < 0) return -1;
  kill(pid_, SIGTERM);
  const int code = KillAndReap(pid_);
  pid_ = -1;
  return code;
}

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

Reply ReadToClose(int fd, std::chrono::milliseconds guard) {
  Reply reply;
  const auto deadline = Clock::now() + guard;
  char chunk[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      reply.timed_out = true;
      return reply;
    }
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return reply;
    reply.raw.append(chunk, static_cast<std::size_t>(got));
  }
}

Reply Exchange(int port, std::string_view request, std::chrono::milliseconds guard) {
  Reply reply;
  const int fd = ConnectLoopback(port);
  if (fd < 0) {
    reply.timed_out = true;
    return reply;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t put = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) break;
    sent += static_cast<std::size_t>(put);
  }
  reply = ReadToClose(fd, guard);
  close(fd);
  return reply;
}

std::string ClientRequest(const std::string &path_and_query, const std::string &agent) {
  return "GET http://localhost" + path_and_query + " HTTP/1.0\nUser-Agent: " + agent + "\n\n";
}

std::string Encode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

int HttpCode(const std::string &raw) {
  if (raw.rfind("HTTP/1.0 ", 0) != 0 || raw.size() < 12) return -1;
  return std::atoi(raw.substr(9, 3).c_str());
}

std::string Body(const std::string &raw) {
  const std::size_t end = raw.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

int StatusOf(const std::string &raw) {
  const std::size_t at = raw.find("status=");
  return at == std::string::npos ? -1000 : std::atoi(raw.c_str() + at + 7);
}
