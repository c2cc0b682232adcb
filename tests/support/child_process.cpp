/*
 * Runs commands for the tests in two ways: ChildProcess keeps a child running with its output, and
 * on request its input, on pipes, while RunCommand waits for the end and returns the exit code
 * with stdout and stderr together. Start opens the pipes; ReadLine and WriteInput use them until
 * Wait collects the child, closes them and leaves the object free for another Start. A child
 * killed by a signal counts as 128 plus the signal number, so SIGTERM gives 143.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace palomer::test {

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, bool pipe_input) {
  if (pid_ > 0 || argv.empty()) return false;
  int fds[2];
  // Close-on-exec keeps the pipe ends out of the child; the copies made by dup2 onto 0 and 1 stay
  // open. A child holding the write end of its own input would not see that input end.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  int in[2] = {-1, -1};
  if (pipe_input && ::pipe2(in, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  if (pipe_input) posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  // The parent must give up its copy of the write end next, or reading would not report the end of
  // output when the child exits.
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (in[0] >= 0) ::close(in[0]);
  if (rc != 0) {
    ::close(fds[0]);
    if (in[1] >= 0) ::close(in[1]);
    return false;
  }
  pid_ = pid;
  out_fd_ = fds[0];
  in_fd_ = in[1];
  pending_.clear();
  return true;
}

// Returns a line without its newline. On a timeout the text read so far stays in pending_ for the
// next call.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    // Checked after the buffer, so lines received before the output closed are still handed out.
    if (out_fd_ < 0) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buf[4096];
    const ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n <= 0) {
      ::close(out_fd_);
      out_fd_ = -1;
      continue;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

// Goes on after partial writes. Without an input pipe it returns false, even for empty text.
bool ChildProcess::WriteInput(const std::string& text) {
  std::size_t done = 0;
  while (in_fd_ >= 0 && done < text.size()) {
    const ssize_t n = ::write(in_fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return in_fd_ >= 0;
}

// Returns -1 when there is no child or time runs out; after a timeout the child stays owned and
// can be waited for again.
int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // The system may reuse a collected process number, so Stop must not signal it later.
      pid_ = -1;
      if (out_fd_ >= 0) ::close(out_fd_);
      out_fd_ = -1;
      if (in_fd_ >= 0) ::close(in_fd_);
      in_fd_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int ChildProcess::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int rc = Wait(std::chrono::seconds(5));
  // A pid_ still set means the wait timed out; SIGKILL cannot be caught or ignored.
  if (rc == -1 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    rc = Wait(std::chrono::seconds(5));
  }
  return rc;
}

int RunCommand(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) return -1;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  std::string out;
  char buf[4096];
  // Output is drained before waiting: a child that fills the pipe would block and not exit.
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (output) *output = std::move(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace palomer::test
