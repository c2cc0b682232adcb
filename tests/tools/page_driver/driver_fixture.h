// What the page driver's tests share: the DVR simulator program started
// with its ports read back, and runs of the page driver with their output.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"

namespace palomer::test {

// The dvrsim program on ephemeral ports.
class DvrsimProgram {
 public:
  // Starts it with `extra` options after the ports; false when it does not
  // report its ports.
  bool Start(const std::vector<std::string>& extra);
  std::string port() const { return std::to_string(port_); }
  std::string rpc_port() const { return std::to_string(rpc_port_); }

 private:
  ChildProcess process_;
  unsigned port_ = 0, rpc_port_ = 0;
};

struct DriverRun {
  int status = -1;
  std::string output;               // standard output and error
  std::vector<std::string> lines;   // of the output
  // The lines that begin with `prefix`.
  std::vector<std::string> With(const std::string& prefix) const;
  bool Has(const std::string& line) const;
};

// Runs the page driver with `args` (at most two minutes).
DriverRun RunDriver(const std::vector<std::string>& args);

// A file of the scratch folder `dir` holding `text` and a line end.
std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text);

}  // namespace palomer::test
