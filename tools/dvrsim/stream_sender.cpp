/*
 * Sends stream bytes over a session's connection in the shape a script asks for: cut into pieces,
 * slowed, stalled or ended early. Offsets are counted from sent_, the total over all Send calls,
 * so cuts, gaps and the end fall at the same place in the stream however the caller divides its
 * data. Send applies the end, and SendPieces then loops over pieces sized by NextPiece, reporting
 * each one after it is written.
 */
#include "stream_sender.h"

#include <algorithm>
#include <thread>

#include "dvr_sim.h"

namespace dvrsim {
namespace {

constexpr auto kCloseWaitSlice = std::chrono::milliseconds(100);
// Long waits look at the simulator's stop this often.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
// Paced bytes go out in pieces of this share of a second.
constexpr std::size_t kPacedPiecesASecond = 20;

}  // namespace

StreamSender::StreamSender(Session& session, const StreamScript& script,
                           std::function<void(const std::uint8_t*, std::size_t)> on_sent)
    : session_(session),
      script_(script),
      on_sent_(std::move(on_sent)),
      random_(script.seed),
      due_(std::chrono::steady_clock::now()) {}

// False tells the caller to stop. With an end after 1000 bytes and 900 sent, a call with 300 sends
// 100 and returns false. Meeting the limit exactly counts as reaching it.
bool StreamSender::Send(const std::uint8_t* data, std::size_t n) {
  if (script_.end_after) {
    const std::size_t room = *script_.end_after > sent_ ? *script_.end_after - sent_ : 0;
    if (n >= room) {
      SendPieces(data, room);
      reached_end_ = true;
      return false;
    }
  }
  return SendPieces(data, n);
}

// The smallest limit wins, and for a nonzero `n` the result is at least 1, which keeps the loop in
// SendPieces moving. At 100000 bytes a second a piece has at most 5000; with a gap every 1000 and
// 2300 sent, at most 700.
std::size_t StreamSender::NextPiece(std::size_t n) {
  std::size_t piece = n;
  if (script_.max_piece > 0)
    piece = std::min(n, std::uniform_int_distribution<std::size_t>(1, script_.max_piece)(random_));
  // The next given cut after the bytes sent so far.
  for (std::size_t cut : script_.split_at)
    if (cut > sent_ && cut - sent_ < piece) piece = cut - sent_;
  if (script_.bytes_per_second > 0)
    piece = std::min(piece, std::max<std::size_t>(1, script_.bytes_per_second / kPacedPiecesASecond));
  if (script_.gap_every > 0) piece = std::min(piece, script_.gap_every - sent_ % script_.gap_every);
  return piece;
}

// Sleeps in short slices so that a stop of the simulator ends even a long wait.
bool StreamSender::WaitUntil(std::chrono::steady_clock::time_point until) {
  for (;;) {
    if (session_.sim().stopping()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kWaitSlice));
  }
}

bool StreamSender::SendPieces(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    if (session_.sim().stopping()) return false;
    // The gap comes before the bytes after it: none after the last byte.
    if (script_.gap_every > 0 && sent_ > 0 && sent_ % script_.gap_every == 0 && gapped_at_ != sent_) {
      gapped_at_ = sent_;
      if (!WaitUntil(std::chrono::steady_clock::now() + script_.gap)) return false;
      // The schedule restarts after a gap, otherwise the pacing would rush to make up for the
      // stalled time.
      due_ = std::chrono::steady_clock::now();
    }
    const std::size_t piece = NextPiece(n);
    if (!session_.peer().WriteAll(data, piece)) return false;
    if (on_sent_) on_sent_(data, piece);
    sent_ += piece;
    data += piece;
    n -= piece;
    if (n > 0 && script_.piece_pause.count() > 0) std::this_thread::sleep_for(script_.piece_pause);
    if (script_.bytes_per_second > 0) {
      // Adds to the previous due time and not to the current one, so late wake-ups and slow writes
      // are made up and the mean rate holds. 5000 bytes at 100000 a second add 50 ms.
      due_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(static_cast<double>(piece) / static_cast<double>(script_.bytes_per_second)));
      if (!WaitUntil(due_)) return false;
    }
  }
  return true;
}

// Waits in slices because the client may never close, and a stop must still end the loop.
void WaitForClientClose(Session& session) {
  while (!session.sim().stopping() && !session.peer().WaitForClose(kCloseWaitSlice)) {
  }
}

}  // namespace dvrsim
