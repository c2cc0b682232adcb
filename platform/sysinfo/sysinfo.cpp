#include "sysinfo/sysinfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform::sysinfo {
namespace {

// Reads the unsigned decimal numbers that follow the label on one line.
bool ReadNumbers(const std::string& line, std::size_t from, std::uint64_t* values, int want, int* got) {
  *got = 0;
  std::size_t i = from;
  while (*got < want) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
    std::uint64_t v = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
      const unsigned d = static_cast<unsigned>(line[i] - '0');
      if (v > (UINT64_MAX - d) / 10) return false;
      v = v * 10 + d;
      ++i;
    }
    values[(*got)++] = v;
  }
  return true;
}

// A /proc file opened at its first reading and read whole from its start
// at each one after, through the same descriptor. An open that fails is
// tried again at the next reading.
class KeptProcFile {
 public:
  explicit KeptProcFile(const char* path) : path_(path) {}
  ~KeptProcFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  KeptProcFile(const KeptProcFile&) = delete;
  KeptProcFile& operator=(const KeptProcFile&) = delete;

  std::optional<std::string> Read() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) fd_ = ::open(path_, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return std::nullopt;
    std::string text;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::pread(fd_, chunk, sizeof chunk, static_cast<off_t>(text.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) return text;
      text.append(chunk, static_cast<std::size_t>(n));
      if (text.size() > kMostBytes) return std::nullopt;
    }
  }

 private:
  // Far more than either file holds on the largest machines.
  static constexpr std::size_t kMostBytes = 8u << 20;
  const char* path_;
  std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace

std::optional<CpuTimes> ParseProcStat(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::optional<CpuTimes> result;
  int processors = 0;
  while (std::getline(in, line)) {
    if (line.rfind("cpu", 0) != 0) continue;
    if (line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[3]))) {
      ++processors;
      continue;
    }
    if (line.size() < 4 || line[3] != ' ' || result) continue;
    // user nice system idle iowait irq softirq steal (guest times are inside user)
    std::uint64_t v[8] = {};
    int got = 0;
    if (!ReadNumbers(line, 3, v, 8, &got) || got < 4) return std::nullopt;
    CpuTimes t;
    t.idle = v[3] + (got > 4 ? v[4] : 0);
    for (int k = 0; k < got; ++k) t.total += v[k];
    result = t;
  }
  if (!result) return std::nullopt;
  result->processors = processors > 0 ? processors : 1;
  return result;
}

std::optional<std::uint64_t> ParseMemAvailable(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::optional<std::uint64_t> avail, free_mem;
  while (std::getline(in, line)) {
    const bool is_avail = line.rfind("MemAvailable:", 0) == 0;
    const bool is_free = line.rfind("MemFree:", 0) == 0;
    if (!is_avail && !is_free) continue;
    std::uint64_t kb = 0;
    int got = 0;
    if (!ReadNumbers(line, line.find(':') + 1, &kb, 1, &got) || got != 1) continue;
    if (kb > UINT64_MAX / 1024) continue;
    (is_avail ? avail : free_mem) = kb * 1024;
  }
  return avail ? avail : free_mem;
}

std::optional<CpuTimes> ReadCpuTimes() {
  static KeptProcFile stat("/proc/stat");
  const auto text = stat.Read();
  if (!text) return std::nullopt;
  return ParseProcStat(*text);
}

std::optional<std::uint64_t> ReadMemAvailable() {
  static KeptProcFile meminfo("/proc/meminfo");
  const auto text = meminfo.Read();
  if (!text) return std::nullopt;
  return ParseMemAvailable(*text);
}

long TicksPerSecond() {
  const long t = sysconf(_SC_CLK_TCK);
  return t > 0 ? t : 100;
}

}  // namespace platform::sysinfo
