/*
 * Decides which of several concurrent replacements of a file may put its content in place.
 * FileTurns hands out rising numbers, and a turn places only while no higher number has been
 * recorded as placed. Turns of one group first wait for each other in Place, where Ended also
 * reports members that finish or fail. Each file's Order has its own mutex and each group's State
 * another; Place releases the group's before it takes the file's.
 */
#include "files/replace_turn.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::files {

// Shared by FileTurns and its turns, so a turn can outlive the FileTurns that gave it. `path` is
// const and is read without the mutex.
struct ReplaceTurn::Order {
  explicit Order(std::string p) : path(std::move(p)) {}
  const std::string path;
  std::mutex mutex;
  std::uint64_t taken = 0;
  std::uint64_t placed = 0;  // the newest turn that placed its content
  bool usual_name_taken = false;
};

struct TurnGroup::State {
  explicit State(std::size_t n) : members(n) {}
  std::mutex mutex;
  std::condition_variable changed;
  const std::size_t members;
  std::size_t ready = 0;  // ready to place, or ended well
  bool failed = false;
  std::string error;
  // Must stay declared after `members`, which its initializer reads.
  std::vector<bool> counted = std::vector<bool>(members, false);
};

TurnGroup::TurnGroup(std::size_t members) : state_(std::make_shared<State>(members)) {}

bool TurnGroup::Failed(std::string* error) const {
  const std::lock_guard lock(state_->mutex);
  if (error && state_->failed) *error = state_->error;
  return state_->failed;
}

namespace {

const std::string kTemporarySuffix = ".tmp";

}  // namespace

ReplaceTurn::ReplaceTurn(std::shared_ptr<Order> order, std::uint64_t number, std::string temporary,
                         std::shared_ptr<TurnGroup> group, std::size_t member)
    : order_(std::move(order)),
      number_(number),
      temporary_(std::move(temporary)),
      group_(std::move(group)),
      member_(member) {}

ReplaceTurn::~ReplaceTurn() {
  const std::lock_guard lock(order_->mutex);
  // Only the turn that holds the usual name gives it back; one with a numbered name leaves the
  // flag to its holder.
  if (temporary_ == order_->path + kTemporarySuffix) order_->usual_name_taken = false;
}

std::string ReplaceTurn::GroupFailure() const {
  if (!group_) return {};
  std::string error;
  group_->Failed(&error);
  return error;
}

bool ReplaceTurn::Overtaken() const {
  const std::lock_guard lock(order_->mutex);
  // The answer can be out of date as soon as the lock is released, so Place checks again under its
  // own lock.
  return order_->placed > number_;
}

void ReplaceTurn::WithOrder(const std::function<void()>& step) const {
  // The mutex is not recursive: `step` must not call Take, Place or Overtaken for the same file.
  const std::lock_guard lock(order_->mutex);
  step();
}

bool ReplaceTurn::PlacedAlready(const std::function<bool()>& holds) const {
  const std::lock_guard lock(order_->mutex);
  if (order_->placed > number_) return true;
  if (!holds()) return false;
  // Finding the content counts as placing it: if turn 3 finds it, turn 2 is overtaken from then
  // on.
  order_->placed = number_;
  return true;
}

void ReplaceTurn::Ended(bool ok, const std::string& error) const {
  if (!group_) return;
  TurnGroup::State& g = *group_->state_;
  const std::lock_guard lock(g.mutex);
  if (ok) {
    // `counted` keeps a member that was already counted in Place from being counted again here.
    if (member_ < g.members && !g.counted[member_]) {
      g.counted[member_] = true;
      ++g.ready;
    }
  } else if (!g.failed) {
    g.failed = true;
    g.error = error.empty() ? order_->path + " could not be saved" : error;
  }
  g.changed.notify_all();
}

ReplaceTurn::Placed ReplaceTurn::Place(const std::function<bool(std::string* error)>& place,
                                       std::string* error) const {
  if (group_) {
    TurnGroup::State& g = *group_->state_;
    std::unique_lock lock(g.mutex);
    if (member_ < g.members && !g.counted[member_]) {
      g.counted[member_] = true;
      ++g.ready;
      g.changed.notify_all();
    }
    // The wait has no time limit, so each member must reach Place or Ended, or the others stay
    // blocked.
    g.changed.wait(lock, [&] { return g.failed || g.ready >= g.members; });
    if (g.failed) {
      if (error) *error = "not saved with the rest of its change: " + g.error;
      return Placed::kNotPlaced;
    }
  }
  const std::lock_guard lock(order_->mutex);
  // Check and placing share one lock. If turn 2 placed first, turn 1 sees 2 > 1 and stops; a
  // failed `place` leaves `placed` as it was, so an earlier turn may still succeed.
  if (order_->placed > number_) return Placed::kOvertaken;
  if (!place(error)) return Placed::kNotPlaced;
  order_->placed = number_;
  return Placed::kPlaced;
}

FileTurns::FileTurns(std::string path) : order_(std::make_shared<ReplaceTurn::Order>(std::move(path))) {}

const std::string& FileTurns::path() const { return order_->path; }

std::unique_ptr<ReplaceTurn> FileTurns::Take(std::shared_ptr<TurnGroup> group, std::size_t member) {
  std::string temporary;
  std::uint64_t number = 0;
  {
    const std::lock_guard lock(order_->mutex);
    number = ++order_->taken;
    if (!order_->usual_name_taken) {
      order_->usual_name_taken = true;
      temporary = order_->path + kTemporarySuffix;
    } else {
      // The number keeps names apart: while turn 1 holds "a.txt.tmp", turn 2 writes "a.txt.tmp-2".
      temporary = order_->path + kTemporarySuffix + "-" + std::to_string(number);
    }
  }
  // The constructor is private, which std::make_unique could not call.
  return std::unique_ptr<ReplaceTurn>(new ReplaceTurn(order_, number, std::move(temporary), std::move(group), member));
}

bool IsTemporaryOf(const std::string& path, const std::string& name) {
  const std::string usual = path + kTemporarySuffix;
  if (name == usual) return true;
  // Requires a dash and at least one character after it: "a.txt.tmp-12" goes on to the digit
  // check, "a.txt.tmp-" is refused.
  if (name.size() <= usual.size() + 1 || name.compare(0, usual.size(), usual) != 0 || name[usual.size()] != '-')
    return false;
  for (std::size_t i = usual.size() + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace platform::files
