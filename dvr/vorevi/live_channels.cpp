/*
 * Keeps the live streams of one device in a table of slots and starts, stops and adjusts them per
 * channel. Start notes its stream in the slot, opens it without the lock, then takes the lock
 * again to see whether a stop intervened. Stop and StopAll detach the stream under the lock and
 * join its thread outside it. The channel number indexes the table unchecked, so callers must pass
 * 0 to 16.
 */
#include "vorevi/live_channels.h"

#include <cstring>

#include "vorevi/byte_order.h"
#include "vorevi/device_base.h"
#include "vorevi/exchange.h"
#include "vorevi/request_packet.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandStreamSound = 26;
constexpr std::uint32_t kSoundBodySize = 12;
constexpr int kSoundWaitSeconds = 5;

}  // namespace

int LiveChannels::Start(int channel, std::uint32_t word_a, std::uint32_t word_b,
                        const char* user, const char* password) {
  Slot& slot = slots_[channel];
  const LiveStreamOwner owner{device_.handle(), channel, device_.GetCodes().model};
  auto stream = std::make_unique<LiveStream>(device_.address(), device_.port(), owner,
                                             slot.callback);
  {
    std::lock_guard<std::mutex> guard(slot.lock);
    if (closing_.load(std::memory_order_acquire)) return QZ_DVR_NET_E_ARGUMENT;
    // A stream that was lost stays in its slot until Stop takes it out, so a restart after a loss
    // needs a Stop first.
    if (slot.stream || slot.starting) return QZ_DVR_NET_E_STREAM_OPEN;
    // A borrowed pointer that a stop may use under this lock. It stays valid because Start takes
    // the same lock again before its stream can be destroyed.
    slot.starting = stream.get();
  }
  std::uint8_t words[8] = {};
  const int rc = stream->Open(word_a, word_b, user, password, words);
  {
    std::lock_guard<std::mutex> guard(slot.lock);
    // A stop meanwhile took the start away: what it opened is stopped below.
    const bool ended = slot.starting != stream.get();
    // After a stop, the slot may already hold the pointer of a second start, which is not this
    // call's to clear.
    if (!ended) slot.starting = nullptr;
    if (!ended && rc == QZ_DVR_NET_OK) {
      slot.stream = std::move(stream);
      std::memcpy(slot.reply_words, words, sizeof words);
      slot.open.store(true, std::memory_order_release);
      return QZ_DVR_NET_OK;
    }
    if (!ended) return rc;
  }
  stream->Stop();
  return QZ_DVR_NET_E_CONNECT;
}

std::unique_ptr<LiveStream> LiveChannels::TakeOutLocked(Slot& slot) {
  slot.open.store(false, std::memory_order_release);
  if (slot.starting != nullptr) {
    slot.starting->Abort();
    slot.starting = nullptr;
  }
  return std::move(slot.stream);
}

int LiveChannels::Stop(int channel) {
  Slot& slot = slots_[channel];
  // Stopping from the channel's own callback would wait for itself.
  if (CurrentLiveDevice() == device_.handle() && CurrentLiveChannel() == channel)
    return QZ_DVR_NET_E_ARGUMENT;
  std::unique_ptr<LiveStream> stream;
  {
    std::lock_guard<std::mutex> guard(slot.lock);
    // Read before TakeOutLocked clears it: with no stream to take out, it tells an ended start
    // (OK) from an idle channel (E_NO_STREAM).
    const bool starting = slot.starting != nullptr;
    stream = TakeOutLocked(slot);
    if (!stream) return starting ? QZ_DVR_NET_OK : QZ_DVR_NET_E_NO_STREAM;
  }
  stream->Stop();
  return QZ_DVR_NET_OK;
}

int LiveChannels::SetCallback(int channel, LiveCallbackPair pair) {
  slots_[channel].callback.Set(pair);
  return QZ_DVR_NET_OK;
}

int LiveChannels::StreamSound(int channel, bool on) {
  Slot& slot = slots_[channel];
  std::uint8_t body[kSoundBodySize] = {};
  {
    std::lock_guard<std::mutex> guard(slot.lock);
    if (!slot.open.load(std::memory_order_acquire)) return QZ_DVR_NET_E_SOUND_NO_STREAM;
    // Copied under the lock, so the exchange with the device can run without holding up a start or
    // stop of the channel.
    std::memcpy(body, slot.reply_words, 8);
  }
  PutLe32(body + 8, on ? 0 : 1);
  DevConnection conn;
  conn.SetAddress(device_.address(), device_.port());
  RequestPacket packet(kCommandStreamSound, 84 - kRequestHeaderSize, body);
  std::size_t length = 0;
  int rc = ExchangeRequest(conn, packet, &length, true, kSoundWaitSeconds);
  if (rc == QZ_DVR_NET_OK) rc = static_cast<int>(GetLe32(packet.data() + 4));
  conn.Close();
  return rc;
}

void LiveChannels::StopAll() {
  // Set before the slots are visited: a start that takes a slot's lock afterwards sees it and
  // gives up, and one that came earlier is found in its slot and ended.
  closing_.store(true, std::memory_order_release);
  for (Slot& slot : slots_) {
    std::unique_ptr<LiveStream> stream;
    {
      std::lock_guard<std::mutex> guard(slot.lock);
      stream = TakeOutLocked(slot);
    }
    if (stream) stream->Stop();
  }
}

}  // namespace vorevi
