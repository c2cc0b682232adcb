/*
 * Streams the chunks of a time span to one client at the pace of their time stamps, while calls
 * from elsewhere steer it. Open puts a view into the map, Serve then runs until the span ends or
 * the client leaves, and Control changes the pause flag and rate in that same entry, which Serve
 * reads afresh on each turn of its wait loop. The mutex is held only while the map is used, not
 * during sends or reads on the connection. Ended views stay in the map, so their byte counts and
 * logged input can still be read afterwards.
 */
#include "playback_hub.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "dvr_sim.h"
#include "stream_sender.h"

namespace dvrsim {
namespace {

constexpr auto kSlice = std::chrono::milliseconds(20);
constexpr int kMaxSpeedSteps = 5;

// Points into a recording's bytes without owning them. Serve keeps the recordings by shared_ptr
// for its whole run, so the pointers hold even if the store is cleared meanwhile.
struct Unit {
  const std::uint8_t* data;
  std::size_t size;
  std::int64_t at_us;  // from the start of the span
};

// The chunks of `recordings` inside [from, to], with their times.
std::vector<Unit> UnitsOfSpan(const std::vector<std::shared_ptr<const Recording>>& recordings,
                              ClockOfDay from, ClockOfDay to) {
  std::vector<Unit> units;
  const std::int64_t from_us = std::int64_t{from.seconds()} * 1000000;
  // The end second counts in full: with `to` at 00:00:10 the bound is 11000000, so a chunk at 10.5
  // s is still played.
  const std::int64_t to_us = (std::int64_t{to.seconds()} + 1) * 1000000;
  for (const auto& r : recordings) {
    const std::int64_t base = std::int64_t{r->start.seconds()} * 1000000;
    if (r->units.empty() && r->bytes.size() > kHeaderBytes) {
      // A recording that began before the span would get a negative time here, so it is raised to
      // 0 and is due at once.
      units.push_back({r->bytes.data() + kHeaderBytes, r->bytes.size() - kHeaderBytes,
                       std::max<std::int64_t>(base - from_us, 0)});
      continue;
    }
    for (const Recording::Unit& u : r->units) {
      const std::int64_t at = base + static_cast<std::int64_t>(u.at_us);
      if (at < from_us || at >= to_us || u.offset + u.size > r->bytes.size()) continue;
      // Times become relative to the span: a file starting at 10 s with a chunk at 2 s has it due
      // 7 s into a span that starts at 5 s.
      units.push_back({r->bytes.data() + u.offset, u.size, at - from_us});
    }
  }
  // Overlapping recordings interleave by time. The sort is stable so that chunks with equal times
  // keep their file order.
  std::stable_sort(units.begin(), units.end(),
                   [](const Unit& a, const Unit& b) { return a.at_us < b.at_us; });
  return units;
}

}  // namespace

std::vector<PlaybackView> PlaybackHub::Sessions() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<PlaybackView> out;
  for (const auto& [id, view] : sessions_) out.push_back(view);
  return out;
}

int PlaybackHub::Running() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(),
                                        [](const auto& s) { return !s.second.ended; }));
}

// `change` runs with the lock held, so it must not call another method of the hub: the mutex is
// not recursive. An unknown identifier is ignored.
void PlaybackHub::Update(std::uint32_t id, const std::function<void(PlaybackView&)>& change) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = sessions_.find(id);
  if (it != sessions_.end()) change(it->second);
}

PlaybackView PlaybackHub::Get(std::uint32_t id) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = sessions_.find(id);
  return it == sessions_.end() ? PlaybackView{} : it->second;
}

bool PlaybackHub::Control(std::uint32_t id, std::uint32_t action, std::uint32_t speed) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = sessions_.find(id);
  if (it == sessions_.end() || it->second.ended) return false;
  PlaybackView& v = it->second;
  // The cap is applied before the cast, so a huge speed gives 32 and not a negative exponent.
  // Speed 3 gives 8, hence rate 8 for action 5 and 0.125 for action 7. The rate is set outright,
  // so repeated requests do not add up.
  const double step = std::ldexp(1.0, static_cast<int>(std::min<std::uint32_t>(speed, kMaxSpeedSteps)));
  switch (action) {
    case 4: v.paused = !v.paused; break;
    case 5: v.rate = step; break;
    case 7: v.rate = 1.0 / step; break;
    case 8: v.rate = 1.0; break;
    default: break;
  }
  return true;
}

void PlaybackHub::Open(std::uint32_t id, int channel) {
  std::lock_guard<std::mutex> guard(lock_);
  PlaybackView view;
  view.id = id;
  view.channel = channel;
  sessions_[id] = view;
}

void PlaybackHub::Close(std::uint32_t id) {
  Update(id, [](PlaybackView& v) { v.ended = true; });
}

void PlaybackHub::Serve(Session& session, std::uint32_t id,
                        std::vector<std::shared_ptr<const Recording>> recordings,
                        ClockOfDay from, ClockOfDay to) {
  const bool pace = session.sim().config().pace;
  const StreamScript script = session.sim().TakeStreamScript().value_or(StreamScript{});
  StreamSender sender(session, script, [&](const std::uint8_t*, std::size_t n) {
    Update(id, [&](PlaybackView& v) { v.sent += n; });
  });

  // Reads what the client sends for up to `wait`; false once it closed.
  auto take_input = [&](std::chrono::milliseconds wait) {
    std::uint8_t buffer[512];
    const long n = session.ReadSome(buffer, sizeof buffer, wait);
    // 0 means closed, while a negative count only means that nothing came in time and the session
    // goes on.
    if (n == 0) return false;
    if (n > 0)
      Update(id, [&](PlaybackView& v) { v.from_client.insert(v.from_client.end(), buffer, buffer + n); });
    return true;
  };

  bool going = true;
  if (script.bytes) {
    going = sender.Send(script.bytes->data(), script.bytes->size());
  } else {
    const std::vector<Unit> units = UnitsOfSpan(recordings, from, to);
    // Needs at least one recording, the first with a full header. Later files add only their
    // chunks, so the client sees a single stream.
    going = sender.Send(recordings.front()->bytes.data(), kHeaderBytes);
    // The time of the span that has been played, advanced by the rate.
    double played_us = 0;
    auto last = std::chrono::steady_clock::now();
    for (std::size_t i = 0; going && i < units.size(); ++i) {
      for (;;) {
        const PlaybackView v = Get(id);
        const auto now = std::chrono::steady_clock::now();
        if (!v.paused)
          played_us += std::chrono::duration<double, std::micro>(now - last).count() * v.rate;
        // Moves on during a pause too, otherwise the paused time would be counted on resuming. At
        // rate 4 a wait of 20 ms advances the played time by 80 ms.
        last = now;
        if (!v.paused && (!pace || played_us >= static_cast<double>(units[i].at_us))) break;
        // The wait is spent reading, so keep-alives are logged and a closed connection is noticed
        // even while paused. Its length also bounds how late a resume or a new rate takes effect.
        if (!take_input(pace ? kSlice : std::chrono::milliseconds(1))) {
          going = false;
          break;
        }
        if (!pace && !v.paused) break;
      }
      if (!pace) played_us = static_cast<double>(units[i].at_us);
      if (going) going = sender.Send(units[i].data, units[i].size);
      // Chunks that are already due skip the wait above, so input is also polled here without
      // blocking.
      if (going && !take_input(std::chrono::milliseconds(0))) going = false;
    }
  }
  // `going` is also false when the script's own end was reached. That is no lost connection, so a
  // silent end still holds it open until the client closes.
  if ((going || sender.reached_end()) && script.end == StreamEnd::kSilent) {
    while (take_input(kSlice)) {
    }
  }
  // Marked as ended first, so that a client that sees the connection close already finds the
  // session out of Running.
  Close(id);
  session.End();  // the end of the span: the connection closes
}

}  // namespace dvrsim
