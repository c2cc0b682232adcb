#include "playersdk/open_media.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "avlog/codec_log.h"
#include "kvplayer_sdk.h"
#include "playersdk/annexb_probe.h"
#include "playersdk/container_source.h"
#include "playersdk/raw_h264_source.h"
#include "playersdk/recording_source.h"

namespace playersdk {
namespace {

// How far into a file its first picture must come.
constexpr int kProbePackets = 600;
constexpr int64_t kProbeBytes = 32 << 20;

// Reads the first bytes of `path` into `head`; false unless it names a
// regular file that can be opened for reading. The type is looked at before
// the file is opened, as opening a named pipe waits for a writer; the open
// itself does not wait either, should the name have changed meanwhile.
bool ReadHead(const std::string& path, std::vector<uint8_t>* head) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  head->resize(kAnnexBProbeBytes);
  ssize_t n = -1;
  if (regular) {
    do {
      n = ::pread(fd, head->data(), head->size(), 0);
    } while (n < 0 && errno == EINTR);
    regular = n >= 0;
  }
  head->resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  ::close(fd);
  return regular;
}

std::unique_ptr<MediaSource> OpenSource(const std::string& path, bool raw_h264, int frames_per_second) {
  RecordingSource::OpenResult recording = RecordingSource::OpenResult::kNotRecording;
  if (auto s = RecordingSource::Open(path, &recording)) return s;
  // A raw stream, asked for or known by its first bytes (libavformat would
  // take it too, but its reader of such streams gives no times to play by).
  if (raw_h264) return RawH264Source::Open(path, frames_per_second);
  ContainerSource::OpenResult container = ContainerSource::OpenResult::kNotContainer;
  return ContainerSource::Open(path, &container);
}

// Whether a picture comes out of the first packets.
bool FirstPictureDecodes(MediaSource& source, VideoDecoder& decoder) {
  std::deque<DecodedPicture> pictures;
  Packet packet;
  int64_t bytes = 0;
  for (int n = 0; n < kProbePackets && bytes < kProbeBytes; ++n) {
    if (!source.Read(&packet)) break;
    if (packet.kind != PacketKind::kVideo) continue;
    bytes += static_cast<int64_t>(packet.data.size());
    if (!decoder.Decode(packet, &pictures)) return false;
    if (!pictures.empty()) return true;
  }
  decoder.Drain(&pictures);
  return !pictures.empty();
}

}  // namespace

int32_t OpenMedia(const std::string& path, bool raw_h264, int frames_per_second, OpenedMedia* media) {
  std::vector<uint8_t> head;
  if (path.empty() || !ReadHead(path, &head)) return QZ_PLAYER_E_FILE_OPEN;
  raw_h264 = raw_h264 || StartsAsAnnexB(head.data(), head.size());
  // Every container, decoder and scaler of the engine comes after an open:
  // their complaints about a damaged file become trace lines from here on.
  platform::avlog::RouteToTrace();
  auto source = OpenSource(path, raw_h264, frames_per_second);
  if (!source) return QZ_PLAYER_E_NOT_SUPPORTED;
  auto decoder = std::make_unique<VideoDecoder>();
  if (!decoder->Open(source->info().video)) return QZ_PLAYER_E_NOT_SUPPORTED;
  if (!FirstPictureDecodes(*source, *decoder)) return QZ_PLAYER_E_NOT_SUPPORTED;
  // Back to the start for play: by a seek, or by opening again.
  decoder->Flush();
  if (!source->Seek(0)) {
    source = OpenSource(path, raw_h264, frames_per_second);
    if (!source) return QZ_PLAYER_E_FILE_OPEN;
    decoder = std::make_unique<VideoDecoder>();
    if (!decoder->Open(source->info().video)) return QZ_PLAYER_E_NOT_SUPPORTED;
  }
  media->source = std::move(source);
  media->decoder = std::move(decoder);
  return QZ_PLAYER_OK;
}

}  // namespace playersdk
