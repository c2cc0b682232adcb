// The engine's file input on arbitrary bytes: told whether it starts as a
// raw H.264 stream, opened as one and, behind a recognised stream header, as
// a device recording; a few pictures decoded from the start and after a seek
// into the middle. The first byte chooses the block size the splitter is
// also fed in.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "mkstream.h"
#include "playersdk/annexb_probe.h"
#include "playersdk/annexb_splitter.h"
#include "playersdk/open_media.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int kPictures = 4;

void PlayAFew(const std::string& path, bool raw) {
  playersdk::OpenedMedia media;
  if (playersdk::OpenMedia(path, raw, 25, &media) != 0) return;
  std::deque<playersdk::DecodedPicture> pictures;
  playersdk::Packet packet;
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < 64 && pictures.size() < kPictures && media.source->Read(&packet); ++n)
      if (packet.kind == playersdk::PacketKind::kVideo) media.decoder->Decode(packet, &pictures);
    pictures.clear();
    const auto& info = media.source->info();
    if (!info.seekable) break;
    media.source->Seek((info.by_bytes ? info.byte_size : info.duration_us) / 2);
    media.decoder->Flush();
  }
}

std::string WriteMemFile(const uint8_t* head, size_t head_size, const uint8_t* data, size_t size, int* fd) {
  *fd = memfd_create("player", MFD_CLOEXEC);
  if (*fd < 0) return {};
  if ((head_size && write(*fd, head, head_size) != static_cast<ssize_t>(head_size)) ||
      (size && write(*fd, data, size) != static_cast<ssize_t>(size)))
    return {};
  return "/proc/self/fd/" + std::to_string(*fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  av_log_set_level(AV_LOG_QUIET);  // the decoders' complaints about bad input
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t block = 1 + data[0];
  ++data;
  --size;
  playersdk::StartsAsAnnexB(data, std::min(size, playersdk::kAnnexBProbeBytes));
  // The splitter alone, in blocks.
  playersdk::AnnexBSplitter splitter;
  splitter.Reset(0);
  playersdk::AccessUnit unit;
  for (std::size_t at = 0; at < size; at += block) {
    splitter.Feed(data + at, std::min(block, size - at));
    while (splitter.Next(&unit)) {
    }
  }
  splitter.Finish();
  while (splitter.Next(&unit)) {
  }

  int fd = -1;
  std::string path = WriteMemFile(nullptr, 0, data, size, &fd);
  if (!path.empty()) PlayAFew(path, true);
  if (fd >= 0) close(fd);

  static const auto header = [] {
    mkstream::HeaderOptions h;
    mkstream::SetModel(h, 0x01000207);
    return mkstream::MakeStreamHeader(h);
  }();
  path = WriteMemFile(header.data(), header.size(), data, size, &fd);
  if (!path.empty()) PlayAFew(path, false);
  if (fd >= 0) close(fd);
  return 0;
}
