// A child process for tests: started with arguments, its standard output
// readable line by line, stopped (SIGTERM, then SIGKILL) by its destructor.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace palomer::test {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (searched in PATH) with stdout piped to us; with
  // `pipe_input` its standard input too (see WriteInput).
  bool Start(const std::vector<std::string>& argv, bool pipe_input = false);
  // Writes to the child's standard input (started with `pipe_input`).
  bool WriteInput(const std::string& text);
  // The next line of standard output, or nothing on time-out or end.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // Stops the child and waits for it; returns its exit status.
  int Stop();
  // Waits for the child to end by itself; returns the exit status or -1 on time-out.
  int Wait(std::chrono::milliseconds timeout);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int in_fd_ = -1;
  std::string pending_;
};

// Runs a command to completion; returns its exit status and fills `output`
// with what it printed on standard output and standard error.
int RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace palomer::test
