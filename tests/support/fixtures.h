// Media fixtures made with ffmpeg on first use and cached in the build
// folder (never committed). Safe to call from tests running in parallel.
#pragma once

#include <string>
#include <vector>

namespace palomer::test {

// Names of the fixtures:
//   "h264_352x288", "h264_704x576", "h264_1920x1080", "h264_350x288"  H.264 Annex-B, baseline,
//       no B-frames, 25 fps, a key frame every 25 frames, 4 seconds (.264)
//   "g711u_8k", "g711a_8k"  G.711 mu-law / A-law, 8 kHz mono, 4 seconds, raw
// Returns the fixture's path, making it first when missing; fails the
// calling test (and returns "") when ffmpeg cannot make it.
std::string Fixture(const std::string& name);

// Reads a whole file; empty when missing.
std::vector<unsigned char> ReadFileBytes(const std::string& path);

// The project's source folder and a scratch folder for the calling test
// (made empty on each call, under the build folder).
std::string SourceDir();
std::string ScratchDir(const std::string& name);

}  // namespace palomer::test
