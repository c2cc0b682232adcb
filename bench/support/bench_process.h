// Child processes of a benchmark: started with their standard output piped
// to us and read line by line, and their processor time read from the
// kernel's accounting while they run.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// User plus system time of a running process (all its threads), seconds;
// -1 when it is gone.
inline double ProcessCpuOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return -1;
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class Child {
 public:
  Child() = default;
  ~Child() { Finish(true); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts argv[0] (searched in PATH); standard error goes to /dev/null
  // unless `keep_errors`.
  bool Start(const std::vector<std::string>& args, bool keep_errors = true) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (!keep_errors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      pid_ = -1;
      return false;
    }
    out_ = fdopen(fds[0], "r");
    return out_ != nullptr;
  }
  // The next line of standard output; empty at its end.
  std::string Line() {
    char buffer[1024];
    if (!out_ || !std::fgets(buffer, sizeof(buffer), out_)) return {};
    return buffer;
  }
  // The next line of standard output (without its end), waiting at most
  // `limit`; empty at the end of the output or when none came in time.
  // Reads the pipe itself: not to be mixed with Line().
  std::string LineWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (!out_ || left.count() <= 0) return {};
      pollfd p{fileno(out_), POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n <= 0) return {};
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Ends the child (SIGTERM first when `terminate`), reads its output to the
  // end and waits for it; its exit status, -1 when it did not exit by itself.
  int Finish(bool terminate) {
    if (pid_ > 0 && terminate) kill(pid_, SIGTERM);
    if (out_) {
      while (std::fgetc(out_) != EOF) {
      }
      std::fclose(out_);
      out_ = nullptr;
    }
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  std::string pending_;
};

}  // namespace bench
