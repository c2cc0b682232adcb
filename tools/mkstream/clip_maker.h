// A clip for the simulators when the user gives none: ffmpeg makes a test
// picture (H.264 baseline, Annex B, 352x288, 25 pictures a second, a key
// picture every second, 10 seconds) and a 440 Hz tone in G.711 mu-law at
// 8 kHz, in a fresh folder under the system's temporary folder.
#pragma once

#include <string>

namespace mkstream {

struct MadeClip {
  std::string folder;  // removed by RemoveClip
  std::string video;   // .264
  std::string audio;   // .ulaw
};

// False (with the reason on standard error) when ffmpeg cannot be run or
// fails.
bool MakeClip(MadeClip* clip);
void RemoveClip(const MadeClip& clip);

}  // namespace mkstream
