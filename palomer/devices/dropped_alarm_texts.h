// DroppedAlarmTexts: the camera stream messages that were dropped because
// their text is not whole in the camera's alarm format. A camera whose
// stream carries stray bytes could send thousands of them a second, so
// they are counted, not told one by one: a line goes to the operation log
// (log.txt) for the first one, and then at most one a minute, with how
// many were dropped since the last line and from which addresses. Drops
// after a line are told with the first drop a minute or more later.
//
// The sessions' host keeps the program's one (SessionHost::AlarmTextDrops),
// which every camera stream counts in; any thread may count.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace palomer::devices {

class DroppedAlarmTexts {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Writes one log line: its event and its object.
  using Sink = std::function<void(const std::string& event, const std::string& object)>;

  // The least time between two lines.
  static constexpr std::chrono::seconds kLineInterval{60};
  // Addresses a line names one by one; drops from further ones are summed.
  static constexpr std::size_t kAddressesNamed = 8;

  // Without a clock the steady clock; without a sink log.txt in the
  // current folder (the program's data folder).
  explicit DroppedAlarmTexts(Clock clock = {}, Sink sink = {});

  // A text from the camera at `address` was dropped.
  void Drop(const std::string& address);
  // Dropped since the last line.
  std::uint64_t Pending() const;

 private:
  void ResetLocked();

  mutable std::mutex lock_;
  Clock clock_;
  Sink sink_;
  std::optional<std::chrono::steady_clock::time_point> last_line_;
  std::map<std::string, std::uint64_t> by_address_;
  std::uint64_t others_ = 0;  // from addresses past kAddressesNamed
  std::uint64_t pending_ = 0;
};

}  // namespace palomer::devices
