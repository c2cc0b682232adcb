// The order of replacements of one file that run side by side. Each
// replacement takes a turn when it is given, and the turn given last wins:
// a replacement places its content (the rename of its flushed temporary
// file, or the finding that the file holds it already) only while no later
// turn of the same file has placed its own, so the file never goes back to
// an older content. An earlier replacement that comes too late is
// overtaken: it leaves its temporary file unnamed, and what it would have
// placed is covered by the newer content.
//
// Turns taken together for the files of one change (a group) place only
// once every member has its content flushed or has ended well, so that a
// failure of one leaves all of them unplaced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::files {

class TurnGroup;

class ReplaceTurn {
 public:
  enum class Placed {
    kPlaced,     // `place` ran and reported success
    kOvertaken,  // a later turn of the file placed first; nothing was done
    kNotPlaced,  // `place` failed, or another member of the group did
  };

  ~ReplaceTurn();
  ReplaceTurn(const ReplaceTurn&) = delete;
  ReplaceTurn& operator=(const ReplaceTurn&) = delete;

  // The temporary name this replacement writes: the file's usual one while
  // no other replacement of it is under way, else one of its own.
  const std::string& Temporary() const { return temporary_; }
  // Runs `place` (under the file's order) unless a later turn of the file
  // placed already; its true makes this turn the file's newest placed. In
  // a group it first waits until every other member is ready to place or
  // has ended well, and places nothing once one has failed (`error` then
  // says which).
  Placed Place(const std::function<bool(std::string* error)>& place, std::string* error) const;
  // Without waiting for a group: true when nothing is left to place,
  // because a later turn placed already or `holds` finds the file holding
  // this turn's content (which then counts as placed by it).
  bool PlacedAlready(const std::function<bool()>& holds) const;
  // Runs `step` (one that flushes nothing) while no turn of the file
  // places its content.
  void WithOrder(const std::function<void()>& step) const;
  // Why the group gave up: the failure of the member that failed first
  // (empty while none did, and outside a group).
  std::string GroupFailure() const;
  // Whether a later turn of the file placed already.
  bool Overtaken() const;
  // What the replacement came to, for its group: a member that ends
  // without placing (it failed, or found nothing to place) lets the others
  // go on. Called once, by whoever ran the replacement.
  void Ended(bool ok, const std::string& error) const;

 private:
  friend class FileTurns;
  struct Order;
  ReplaceTurn(std::shared_ptr<Order> order, std::uint64_t number, std::string temporary,
              std::shared_ptr<TurnGroup> group, std::size_t member);

  std::shared_ptr<Order> order_;
  std::uint64_t number_;
  std::string temporary_;
  std::shared_ptr<TurnGroup> group_;
  std::size_t member_;
};

// The turns of one file.
class FileTurns {
 public:
  explicit FileTurns(std::string path);
  FileTurns(const FileTurns&) = delete;
  FileTurns& operator=(const FileTurns&) = delete;

  const std::string& path() const;
  // The next turn, later than every turn taken before; with `group`, as
  // its member `member`.
  std::unique_ptr<ReplaceTurn> Take(std::shared_ptr<TurnGroup> group = {}, std::size_t member = 0);

 private:
  std::shared_ptr<ReplaceTurn::Order> order_;
};

// The members of one change, by count.
class TurnGroup {
 public:
  explicit TurnGroup(std::size_t members);
  TurnGroup(const TurnGroup&) = delete;
  TurnGroup& operator=(const TurnGroup&) = delete;

  // Whether every member ended well (after each has ended), and the first
  // failure's words.
  bool Failed(std::string* error) const;

 private:
  friend class ReplaceTurn;
  struct State;
  std::shared_ptr<State> state_;
};

// Whether `name` is a temporary file that a replacement of `path` writes.
bool IsTemporaryOf(const std::string& path, const std::string& name);

}  // namespace platform::files
