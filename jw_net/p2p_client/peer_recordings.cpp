#include "p2p_client/peer_recordings.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "command_header.h"
#include "login.h"
#include "p2p_api.h"

namespace jwnet::p2p_client {
namespace {

using Clock = std::chrono::steady_clock;

// The search answer: the header and the record count.
constexpr std::size_t kSearchAnswerSize = kHeaderSize + 4;
constexpr auto kSearchRetry = std::chrono::milliseconds(10);
constexpr int kNoTimeoutSearchMs = 60000;

}  // namespace

int SearchFiles(PeerSession& session, const std::array<unsigned char, kTimeSpanSize>& span, unsigned char* buffer,
                JW_NET_FILE_LIST_S* out) {
  std::lock_guard lock(session.command_mutex());
  const int channel = session.command_channel();
  // Records of an earlier search that gave up waiting may still come, or
  // wait here: the device drops what it has pending and everything that
  // arrives before it confirms is dropped too, so the next frame is this
  // search's.
  avClientCleanVideoBuf(channel);
  std::vector<unsigned char> answer;
  if (session.ExchangeWhole(channel, JW_NET_CMD_SEARCH, span.data(), span.size(), &answer) != 0 ||
      answer.size() != kSearchAnswerSize)
    return JW_NET_ERR_FAILED;
  std::memcpy(buffer, answer.data(), answer.size());

  // The records follow as one frame; it may take a moment to come, but not
  // longer than a command's answer may.
  unsigned char* records = buffer + kSearchAnswerSize;
  const int receive_ms = session.receive_timeout_ms();
  const auto deadline = Clock::now() + std::chrono::milliseconds(receive_ms > 0 ? receive_ms : kNoTimeoutSearchMs);
  int r;
  while (true) {
    int actual = 0, expected = 0, info_size = 0;
    unsigned int number = 0;
    char info[32];
    r = avRecvFrameData2(channel, reinterpret_cast<char*>(records), static_cast<int>(kSearchFrameMax), &actual,
                         &expected, info, sizeof info, &info_size, &number);
    if (r != AV_ERR_NO_FRAME || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kSearchRetry);
  }
  if (r < 0) return JW_NET_ERR_FAILED;
  // The count as the device gave it, never more than the records that came.
  out->count = RecordCount(buffer + kHeaderSize, 4 + static_cast<std::size_t>(r), kFileInfoSize);
  out->records = reinterpret_cast<JW_NET_FILE_INFO_S*>(records);
  return 0;
}

int StartDownload(PeerSession& session, const JW_NET_CLIP_REQ_S& request) {
  auto& download = session.download();
  if (download.running()) return JW_NET_ERR_BUSY;
  const auto payload = ClipRequestBytes(request);
  return download.Start(
      session, session.DownloadNumber(), 5 * session.WaitSeconds(), JW_NET_CMD_CLIP_DOWNLOAD, payload.data(),
      payload.size(),
      [](JW_NET_FILEDATA_CALLBACK fn, void* user, const char* data, int length, uint64_t total) {
        const JW_NET_FILE_DATA_S block{length, 0, static_cast<uint32_t>(total), static_cast<uint32_t>(total >> 32),
                                       data};
        fn(user, &block);
      },
      [](JW_NET_FILEDATA_CALLBACK fn, void* user) {
        const JW_NET_FILE_DATA_S end{-1, 0, static_cast<uint32_t>(JW_NET_ERR_DOWNLOAD_END), static_cast<uint32_t>(-1),
                                     nullptr};
        fn(user, &end);
      });
}

int StartPlayback(PeerSession& session, const JW_NET_TIME_SPAN_S& span, JW_NET_PLAYBACK* out) {
  std::lock_guard lock(session.slots_mutex());
  for (int s = 0; s < kPlaybackSlots; ++s) {
    PlaybackSlot& slot = session.slot(s);
    if (slot.transfer.running()) continue;
    const auto payload = TimeSpanBytes(span);
    const int st = slot.transfer.Start(
        session, session.PlaybackNumber(s), session.WaitSeconds(), JW_NET_CMD_PLAYBACK, payload.data(),
        payload.size(),
        [&slot](JW_NET_PLAYBACKDATA_CALLBACK fn, void* user, const char* data, int length, uint64_t) {
          fn(&slot, 0, data, length, user);
        },
        nullptr);
    if (st != 0) return JW_NET_ERR_FAILED;
    *out = &slot;
    return 0;
  }
  return JW_NET_ERR_FAILED;
}

void StopPlayback(PlaybackSlot& slot) {
  if (slot.login == nullptr || slot.login->peer == nullptr) return;
  slot.transfer.Stop(*slot.login->peer, JW_NET_CMD_STOP_PLAYBACK);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace jwnet::p2p_client
