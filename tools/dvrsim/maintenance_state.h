// What a simulated DVR keeps for talk and maintenance: the audio the client
// sent on the talk sending side and how much tone it sent back, the
// configuration block, the answers of the disk-format state poll, and what
// an upgrade delivered.
//
// Device side of the commands:
//   27 talk to the client: no reply; the device sends a 1 kHz tone (G.711
//      mu-law, 320 bytes every 40 ms) until the client closes.
//   28 talk from the client: an 8-byte reply head; everything the client
//      sends afterwards is kept.
//   Stop bodies (word 1 = 0) of 27 and 28 are only counted.
//   14 reply: 32 bytes (head, then zeros, the block length at 28), then the
//      block. 15: a reply head, then the block is read and kept, then a
//      second reply head. 18: an 8-byte reply head. 24: no reply.
//   20 start (283): 4 zero bytes; progress (284): the next state of the
//      format script (little-endian; 1 once the script is used up).
//   8: a reply head; the first 1024 bytes; a reply head; then the whole
//      file (the size of the request) is read and kept.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace dvrsim {

struct UpgradeLog {
  std::string device_file;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> first_piece;
  std::vector<std::uint8_t> file;
  bool complete = false;
};

class MaintenanceState {
 public:
  MaintenanceState();

  std::vector<std::uint8_t> TalkReceived() const;
  std::size_t ToneSent() const;
  int TalkStops(std::uint32_t command) const;

  void SetConfigBlock(std::vector<std::uint8_t> block);
  std::vector<std::uint8_t> ConfigBlock() const;

  // States the format-progress requests answer, in order.
  void SetFormatStates(std::vector<std::uint32_t> states);
  std::vector<UpgradeLog> Upgrades() const;

  // For the command handlers.
  void AddTalkReceived(const std::uint8_t* data, std::size_t n);
  void AddToneSent(std::size_t n);
  void CountTalkStop(std::uint32_t command);
  std::uint32_t NextFormatState();
  std::size_t BeginUpgrade(std::string device_file, std::uint32_t size);
  void UpgradeFirstPiece(std::size_t upgrade, std::vector<std::uint8_t> bytes);
  void UpgradeData(std::size_t upgrade, const std::uint8_t* data, std::size_t n);
  void UpgradeComplete(std::size_t upgrade);

 private:
  mutable std::mutex lock_;
  std::vector<std::uint8_t> talk_received_;
  std::size_t tone_sent_ = 0;
  int talk_stops_[2] = {};
  std::vector<std::uint8_t> config_block_;
  std::deque<std::uint32_t> format_states_;
  std::vector<UpgradeLog> upgrades_;
};

}  // namespace dvrsim
