// The peer-to-peer session table of a login: the session to the device
// found by its UID, the command channel, the device's channel count N, the
// 16 live entries (each also a live session handle), the message channel,
// the download and the four playback slots. Service channel numbers:
// commands 0, live channel c: c + 1, messages N + 1, playback slot s:
// N + 2 + s, download N + 6.
//
// Every thread of the table (live video and audio, messages, transfer
// workers) is joined by the stop that ends it or by Close; Close joins them
// all before anything is released.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "command_transport.h"
#include "jw_net.h"
#include "p2p_client/peer_live.h"
#include "p2p_client/peer_transfer.h"

namespace jwnet {
struct Login;
}

namespace jwnet::p2p_client {

inline constexpr int kLiveEntries = 16;
inline constexpr int kPlaybackSlots = 4;
// A channel count above this (or a missing answer) counts as 0.
inline constexpr uint32_t kMaxChannelCount = 128;
inline constexpr std::size_t kLoginRecordSize = 164;
inline constexpr std::size_t kChannelCountAnswer = 60;

// A playback slot; also the playback handle given to the caller.
struct PlaybackSlot {
  uint32_t marker = 4444;  // first word: a peer-to-peer slot
  int index = 0;
  Login* login = nullptr;
  PeerTransfer<JW_NET_PLAYBACKDATA_CALLBACK> transfer;
};

class PeerSession {
 public:
  explicit PeerSession(Login* login);
  ~PeerSession();
  PeerSession(const PeerSession&) = delete;
  PeerSession& operator=(const PeerSession&) = delete;

  // Connects by the login's UID, reads the user record (bytes 8..158 of
  // the reply go to `reply`, 151 bytes) and asks the channel count.
  // 0, -49 when the device refused the password's proof, else -1; a
  // failure leaves nothing open.
  int Connect(unsigned char* reply);
  // Stops and joins everything, then closes the session.
  void Close();
  uint32_t channel_count() const { return channel_count_; }

  // One command over a channel: 0 or -1. The reply payload (never more
  // than `capacity` bytes) goes to `reply`, its size to *copied.
  int Exchange(int channel, uint32_t code, const void* payload, std::size_t length, void* reply,
               std::size_t capacity, std::size_t* copied);
  // The same with the whole answer, header included, into *answer.
  int ExchangeWhole(int channel, uint32_t code, const void* payload, std::size_t length,
                    std::vector<unsigned char>* answer);
  int command_channel() const { return command_channel_; }
  // Serialises the commands of the login on the command channel.
  std::mutex& command_mutex() { return command_mutex_; }

  // Opens service channel `number` as "admin" with the login's password:
  // the channel index, -49 for a wrong password, else -1.
  int OpenChannel(uint32_t number, unsigned wait_s);
  // Seconds a channel open waits: the connect time-out in whole seconds.
  unsigned WaitSeconds() const;
  // The login's receive time-out in milliseconds (0 or less: none).
  int receive_timeout_ms() const;

  // ---- live
  // Starts camera channel c (0..15) with these callbacks: 0 or -1.
  int StartLive(int c, int kind, const LiveCallbacks& callbacks);
  void StopLive(int c);
  PeerLiveEntry* entry(int c) { return c >= 0 && c < kLiveEntries ? &live_[static_cast<std::size_t>(c)] : nullptr; }
  // Starts the message channel once: 0 or -1.
  int StartMessages();

  // ---- recordings
  PeerTransfer<JW_NET_FILEDATA_CALLBACK>& download() { return download_; }
  uint32_t DownloadNumber() const { return channel_count_ + 6; }
  uint32_t PlaybackNumber(int slot) const { return channel_count_ + 2 + static_cast<uint32_t>(slot); }
  PlaybackSlot& slot(int s) { return slots_[static_cast<std::size_t>(s)]; }
  // Guards the choice of a free playback slot.
  std::mutex& slots_mutex() { return slots_mutex_; }

  // True on any thread of this table (callbacks run there).
  bool IsOwnThread() const;

 private:
  int ReadUserRecord(unsigned char* reply);
  void ReadChannelCount();
  void MessageLoop(const std::atomic<bool>& go);
  void StopMessages();

  Login* login_;
  int session_ = -1;
  std::atomic<bool> connected_{false};
  int command_channel_ = -1;
  uint32_t channel_count_ = 0;
  std::mutex command_mutex_;

  std::array<PeerLiveEntry, kLiveEntries> live_;

  std::mutex messages_mutex_;
  int message_channel_ = -1;
  std::atomic<bool> messages_running_{false};
  std::shared_ptr<std::atomic<bool>> messages_go_;
  std::thread message_thread_;
  std::atomic<std::thread::id> message_thread_id_{};  // set by the thread itself

  PeerTransfer<JW_NET_FILEDATA_CALLBACK> download_;
  std::mutex slots_mutex_;
  std::array<PlaybackSlot, kPlaybackSlots> slots_;
};

// The slot behind a playback handle, or null when it is not a slot of a
// connected peer-to-peer login.
PlaybackSlot* PlaybackSlotFromHandle(const void* handle);

// The command transport of a peer-to-peer login: commands as I/O controls
// on the session's command channel.
class PeerCommandTransport final : public CommandTransport {
 public:
  explicit PeerCommandTransport(PeerSession& session) : session_(session) {}
  int Exchange(uint32_t code, const void* payload, std::size_t length, void* reply, std::size_t reply_capacity,
               std::size_t* copied) override;
  bool peer_to_peer() const override { return true; }

 private:
  PeerSession& session_;
};

// The 84-byte device message record: kind at 16 mapped to the message type.
int MessageTypeForKind(uint32_t kind);
inline constexpr std::size_t kMessageRecordSize = 84;
inline constexpr std::size_t kMessageTextOffset = 20;
inline constexpr std::size_t kMessageTextMax = 60;  // bytes 20..79

}  // namespace jwnet::p2p_client
