#include "encoding_seeds.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace dvrsim {
namespace {

constexpr std::size_t kRecordSize = 72;
constexpr int32_t kCif = 1;
constexpr int kFullRate = 25;  // PAL

// CIF pictures a second of each model's encoder at PAL, the standard the
// device ships with (system_seeds.h).
struct Encoder {
  uint32_t model;
  int cif_per_second;
};
constexpr Encoder kEncoders[] = {
    {0x3116, 400}, {0x9000, 400}, {0x9611, 400}, {0x9614, 400}, {0x9615, 400}, {0x9617, 400}, {0x1513, 100},
};
constexpr int kOtherEncoder = 200;

void Int(Bytes& b, std::size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// model_number: the decimal text of the device information.
int EncoderCifPerSecond(std::string_view model_number) {
  uint32_t model = 0;
  const char* last = model_number.data() + model_number.size();
  const auto [end, error] = std::from_chars(model_number.data(), last, model);
  int cif = kOtherEncoder;
  if (error == std::errc() && end == last)
    for (const Encoder& e : kEncoders)
      if (e.model == model) cif = e.cif_per_second;
  return cif;
}

}  // namespace

void SeedEncodingRecords(const MctpSimDevice& device, MctpRecordStore& store) {
  const int channels = std::max(device.channels, 0);
  const int cif = EncoderCifPerSecond(device.model_number);
  const int record_rate = channels == 0 ? kFullRate : std::clamp(cif / channels, 1, kFullRate);
  // Channel number, frame rate at 12, rate control at 16 (0 variable), bit
  // rate in kbit/s at 20, resolution at 24. Recording at 512 kbit/s; the
  // network stream at 10 pictures a second and 128 kbit/s.
  for (int stream = 0; stream < 2; ++stream) {
    Bytes video(static_cast<std::size_t>(channels) * kRecordSize, 0);
    for (int c = 0; c < channels; ++c) {
      const std::size_t at = static_cast<std::size_t>(c) * kRecordSize;
      Int(video, at, c);
      Int(video, at + 12, stream == 0 ? record_rate : 10);
      Int(video, at + 16, 0);
      Int(video, at + 20, stream == 0 ? 512 : 128);
      Int(video, at + 24, stream == 0 ? kCif : 0);
    }
    store.Put("QZ_ZOPT_MEDIA_GetVideoAttr", std::to_string(stream), {video, channels});
  }
}

}  // namespace dvrsim
