/*
 * Starts the DVR simulator and runs the page driver as child processes, turning what they print
 * into values that tests can check. The simulator comes first: its ports stay 0 until its first
 * output line has been read, and a test hands them to the driver. A driver run is waited for, then
 * its output is split into lines that the lookups search.
 */
#include "driver_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/fixtures.h"

namespace palomer::test {

bool DvrsimProgram::Start(const std::vector<std::string>& extra) {
  std::vector<std::string> argv{DVRSIM_PROGRAM, "--port", "0", "--rpc-port", "0"};
  // Without a clip the simulator first encodes one with ffmpeg, which takes
  // seconds on a busy machine: the pages need only some pictures.
  if (std::find(extra.begin(), extra.end(), "--video") == extra.end())
    argv.insert(argv.end(), {"--video", Fixture("h264_352x288")});
  argv.insert(argv.end(), extra.begin(), extra.end());
  if (!process_.Start(argv)) return false;
  const auto line = process_.ReadLine(std::chrono::seconds(30));
  // Both ports must be read for success, not just the first.
  return line && std::sscanf(line->c_str(), "dvrsim: device port %u, text-RPC port %u", &port_, &rpc_port_) == 2;
}

std::vector<std::string> DriverRun::With(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

bool DriverRun::Has(const std::string& line) const {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

DriverRun RunDriver(const std::vector<std::string>& args) {
  // If time runs out, timeout exits with 124, so a hung driver fails the status check.
  std::vector<std::string> argv{"timeout", "120", PAGE_DRIVER_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  DriverRun run;
  run.status = RunCommand(argv, &run.output);
  std::istringstream in(run.output);
  for (std::string l; std::getline(in, l);) run.lines.push_back(l);
  return run;
}

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << text << "\n";
  return path;
}

}  // namespace palomer::test
