// Processor and memory figures of this machine, read from /proc: the
// counters a load meter needs and the physical memory still available.
// /proc/stat and /proc/meminfo are opened at their first reading and kept
// open for the run, so that the figures go on when every other descriptor
// of the process has been taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::sysinfo {

// Accumulated processor times of all processors together, in clock ticks,
// and the number of processors they cover.
struct CpuTimes {
  std::uint64_t idle = 0;   // idle plus waiting for I/O
  std::uint64_t total = 0;  // every state counted
  int processors = 0;
};

// Parses the text of /proc/stat; nothing when its "cpu" line is missing or damaged.
std::optional<CpuTimes> ParseProcStat(const std::string& text);
// Reads /proc/stat (opened once, kept open; thread-safe).
std::optional<CpuTimes> ReadCpuTimes();

// Available physical memory in bytes from the text of /proc/meminfo
// ("MemAvailable", else "MemFree"); nothing when neither is there.
std::optional<std::uint64_t> ParseMemAvailable(const std::string& text);
// Reads /proc/meminfo (opened once, kept open; thread-safe).
std::optional<std::uint64_t> ReadMemAvailable();

// Clock ticks per second of the /proc counters.
long TicksPerSecond();

}  // namespace platform::sysinfo
