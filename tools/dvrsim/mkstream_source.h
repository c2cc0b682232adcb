// The live stream a simulated channel sends: the stream generator's chunks
// of an H.264 clip with G.711 audio, behind a new-layout stream header of
// the configured model, looped with time stamps running on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dvr_sim.h"
#include "live_source.h"
#include "mkstream.h"

namespace dvrsim {

// The clip every channel streams, read once.
struct LiveMedia {
  std::vector<mkstream::AccessUnit> video;
  std::vector<std::int16_t> audio;  // 8 kHz
  std::uint32_t model_code = 0x01000207;
  std::uint32_t stream_type_code = 0x02079602;
  std::uint32_t frame_interval_us = 40000;
};

// Reads an H.264 Annex-B file and, when `audio_path` is not empty, raw
// G.711 mu-law audio; nothing when the video has no picture.
std::shared_ptr<LiveMedia> LoadLiveMedia(const std::string& video_path,
                                         const std::string& audio_path);

// A factory for DvrSimConfig::live_source: channel n streams as stream n.
LiveSourceFactory MkstreamSourceFactory(std::shared_ptr<const LiveMedia> media);

}  // namespace dvrsim
