// The decoder's picture memory: pictures decoded into it are the ones ffmpeg
// decodes, each picture's planes in one block (on a 2 MB bound from 1 MB
// pictures up), and pictures still held stay whole after the decoder and
// its pool are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "display/memory_sink.h"
#include "media_reference.h"
#include "player_files.h"
#include "playersdk/open_media.h"
#include "support/fixtures.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace playersdk::test {
namespace {

std::string Md5Of(const AVFrame* frame) {
  platform::display::Picture picture;
  picture.format = platform::display::PixelFormat::kYuv420;
  picture.width = frame->width;
  picture.height = frame->height;
  picture.y = frame->data[0];
  picture.u = frame->data[1];
  picture.v = frame->data[2];
  picture.y_stride = frame->linesize[0];
  picture.uv_stride = frame->linesize[1];
  const auto planes = platform::display::MemorySink::TightPlanes(picture);
  return viruzudo::test::Md5Hex(planes.data(), planes.size());
}

TEST(FramePool, PicturesAreFfmpegsInWholeBlocksAndOutliveTheDecoder) {
  struct Case {
    std::string path;
    bool raw;
  };
  const Case cases[] = {{PlayableFile("mp4").path, false},
                        {palomer::test::Fixture("h264_1920x1080"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_FALSE(c.path.empty());
    const auto reference = viruzudo::test::FfmpegFrameMd5s(c.path);
    ASSERT_FALSE(reference.empty());

    constexpr std::size_t kHeld = 8;        // the last pictures, kept past the decoder's end
    constexpr std::size_t kPictures = 40;  // decoded at most
    std::vector<std::string> md5s;
    std::deque<DecodedPicture> pictures, held;
    auto take = [&] {
      while (!pictures.empty()) {
        const AVFrame* frame = pictures.front().frame;
        ASSERT_NE(frame->buf[0], nullptr);
        const std::size_t size = std::size_t(frame->width) * frame->height * 3 / 2;
        const uintptr_t bound = size >= (std::size_t{1} << 20) ? uintptr_t{2} << 20 : 64;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(frame->buf[0]->data) % bound, 0u) << frame->width;
        for (int i = 0; i < 3; ++i) {
          EXPECT_GE(frame->data[i], frame->buf[0]->data) << "plane " << i;
          EXPECT_LT(frame->data[i], frame->buf[0]->data + frame->buf[0]->size) << "plane " << i;
        }
        md5s.push_back(Md5Of(frame));
        held.push_back(std::move(pictures.front()));
        pictures.pop_front();
        if (held.size() > kHeld) held.pop_front();
      }
    };
    {
      OpenedMedia media;
      ASSERT_EQ(OpenMedia(c.path, c.raw, 25, &media), 0);
      Packet packet;
      while (md5s.size() < kPictures && media.source->Read(&packet)) {
        if (packet.kind == PacketKind::kVideo) {
          ASSERT_TRUE(media.decoder->Decode(packet, &pictures));
        }
        take();
        packet = Packet{};
      }
      if (md5s.size() < kPictures) media.decoder->Drain(&pictures);
      take();
    }  // the decoder, its pool and the source end here
    ASSERT_LE(md5s.size(), reference.size());
    EXPECT_EQ(md5s, std::vector<std::string>(reference.begin(), reference.begin() + md5s.size()));
    EXPECT_GE(md5s.size(), std::min(kPictures, reference.size()));
    ASSERT_EQ(held.size(), kHeld);
    for (std::size_t i = 0; i < held.size(); ++i)
      EXPECT_EQ(Md5Of(held[i].frame), md5s[md5s.size() - held.size() + i]) << "held picture " << i;
  }
}

}  // namespace
}  // namespace playersdk::test
