/*
 * Counts dropped texts per address and writes the summary line from within Drop itself. No timer
 * runs, so counts made after a line stay pending until a later drop finds the interval over. One
 * mutex guards all the counts.
 */
#include "devices/dropped_alarm_texts.h"

#include <utility>

#include "base_services/log_recorder.h"

namespace palomer::devices {
namespace {

void WriteToOperationLog(const std::string& event, const std::string& object) {
  LogRecorder().Write(event, object, std::string());
}

DroppedAlarmTexts::Clock SteadyClockOr(DroppedAlarmTexts::Clock clock) {
  if (clock) return clock;
  return [] { return std::chrono::steady_clock::now(); };
}

DroppedAlarmTexts::Sink OperationLogOr(DroppedAlarmTexts::Sink sink) {
  if (sink) return sink;
  return WriteToOperationLog;
}

}  // namespace

DroppedAlarmTexts::DroppedAlarmTexts(Clock clock, Sink sink)
    : clock_(SteadyClockOr(std::move(clock))), sink_(OperationLogOr(std::move(sink))) {}

void DroppedAlarmTexts::Drop(const std::string& address) {
  std::lock_guard<std::mutex> lock(lock_);
  ++pending_;
  auto known = by_address_.find(address);
  // A ninth address since the last line goes to others_, which bounds the map while the counts
  // still add up to pending_.
  if (known != by_address_.end())
    ++known->second;
  else if (by_address_.size() < kAddressesNamed)
    by_address_.emplace(address, 1);
  else
    ++others_;
  const auto now = clock_();
  // With drops at 0, 10 and 70 seconds, the first writes at once, the second only counts, and the
  // third reports 2.
  if (last_line_ && now - *last_line_ < kLineInterval) return;
  std::string object;
  for (const auto& [from, count] : by_address_) {
    if (!object.empty()) object += ", ";
    object += (from.empty() ? std::string("?") : from) + ": " + std::to_string(count);
  }
  if (others_ > 0) object += ", others: " + std::to_string(others_);
  // The sink runs with lock_ held, so one that calls Drop or Pending on this object would
  // deadlock.
  sink_("Camera alarm texts dropped, not in the alarm format: " + std::to_string(pending_), object);
  ResetLocked();
  last_line_ = now;
}

std::uint64_t DroppedAlarmTexts::Pending() const {
  std::lock_guard<std::mutex> lock(lock_);
  return pending_;
}

void DroppedAlarmTexts::ResetLocked() {
  by_address_.clear();
  others_ = 0;
  pending_ = 0;
}

}  // namespace palomer::devices
