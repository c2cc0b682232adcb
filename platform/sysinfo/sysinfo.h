// Processor and memory figures of this machine, read from /proc: the
// counters a load meter needs and the physical memory still available.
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
// Reads /proc/stat.
std::optional<CpuTimes> ReadCpuTimes();

// Available physical memory in bytes from the text of /proc/meminfo
// ("MemAvailable", else "MemFree"); nothing when neither is there.
std::optional<std::uint64_t> ParseMemAvailable(const std::string& text);
// Reads /proc/meminfo.
std::optional<std::uint64_t> ReadMemAvailable();

// Clock ticks per second of the /proc counters.
long TicksPerSecond();

// Whole file as text (for the small /proc files); nothing when unreadable.
std::optional<std::string> ReadSmallFile(const std::string& path);

}  // namespace platform::sysinfo
