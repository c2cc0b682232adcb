// What real tools say about the test streams, to compare the library with:
// ffmpeg's per-frame MD5 of the decoded planes, decoded frames as raw 4:2:0
// planes, decoded audio as 16-bit PCM; the BT.601 table conversion written
// out plainly; and ImageMagick's reading of an image's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/video_sink.h"

namespace viruzudo::test {

// Per-frame MD5 (hex) of the decoded 4:2:0 planes of an H.264 file.
std::vector<std::string> FfmpegFrameMd5s(const std::string& path);
// Frame `index` of an H.264 file as tight Y, U, V planes.
std::vector<uint8_t> FfmpegFramePlanes(const std::string& path, int index);
// Audio decoded by ffmpeg to 16-bit mono PCM (input format and options as
// ffmpeg arguments before -i, e.g. {"-f", "mulaw", "-ar", "8000"}).
std::vector<int16_t> FfmpegPcm(const std::vector<std::string>& input_options, const std::string& path);
// "W H" as ImageMagick's identify reads them.
std::string IdentifySize(const std::string& path);

std::string Md5Hex(const uint8_t* data, std::size_t size);
std::string PlanesMd5(const platform::display::Picture& picture);

// IMA ADPCM blocks decoded as the IMA reference decoder does (first sample
// from the head, then the step-table series per code), written out plainly.
std::vector<int16_t> ReferenceAdpcm(const std::vector<std::vector<uint8_t>>& blocks);

// The table conversion of tight planes to 24-bit pixels (B, G, R), rows
// bottom-up, as a BMP holds them: the reference snapshots are checked against.
std::vector<uint8_t> ReferenceBgrBottomUp(const std::vector<uint8_t>& planes, int width, int height);

}  // namespace viruzudo::test
