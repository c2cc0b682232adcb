// Simulators that stream the H.264 fixture clip with G.711 sound, for the
// session tests that record: a DVR on its binary protocol and a camera on
// its HTTP live side that streams on without end. Null when one cannot
// start.
#pragma once

#include <memory>

#include "dvr_sim.h"
#include "ipc_sim.h"
#include "mkstream.h"
#include "mkstream_source.h"
#include "support/fixtures.h"

namespace palomer::devices::test {

inline std::unique_ptr<dvrsim::DvrSim> StartClipDvr() {
  dvrsim::DvrSimConfig c;
  c.live_source = dvrsim::MkstreamSourceFactory(
      dvrsim::LoadLiveMedia(palomer::test::Fixture("h264_704x576"), palomer::test::Fixture("g711u_8k")));
  auto sim = std::make_unique<dvrsim::DvrSim>(c);
  return sim->Start() ? std::move(sim) : nullptr;
}

inline std::unique_ptr<ipcsim::IpcSim> StartClipCamera() {
  ipcsim::LiveBehaviour b;
  for (auto& u : mkstream::ReadAccessUnits(palomer::test::Fixture("h264_704x576"))) b.video_frames.push_back(u.bytes);
  b.audio = palomer::test::ReadFileBytes(palomer::test::Fixture("g711u_8k"));
  b.fps = 25;
  b.close_at_limit = false;
  auto sim = std::make_unique<ipcsim::IpcSim>(ipcsim::Options{});
  sim->live().SetBehaviour(b);
  return sim->Start() ? std::move(sim) : nullptr;
}

}  // namespace palomer::devices::test
