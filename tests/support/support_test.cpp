// The shared test helpers against their real peers: ffprobe reads every
// fixture, and ffprobe reads the RTSP peer's live and file streams.
#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "support/fixtures.h"
#include "support/rtsp_peer.h"

namespace palomer::test {
namespace {

std::string Probe(const std::vector<std::string>& extra, const std::string& input) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error", "-show_entries",
                                   "stream=codec_name,width,height,sample_rate,has_b_frames",
                                   "-of", "compact"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(input);
  std::string out;
  EXPECT_EQ(RunCommand(argv, &out), 0) << out;
  return out;
}

struct FixtureCase {
  const char* name;
  std::vector<std::string> input_format;
  const char* expect;
};

TEST(Fixtures, FfprobeReadsEachFixture) {
  const FixtureCase cases[] = {
      {"h264_352x288", {}, "codec_name=h264|width=352|height=288|has_b_frames=0"},
      {"h264_704x576", {}, "codec_name=h264|width=704|height=576|has_b_frames=0"},
      {"h264_1920x1080", {}, "codec_name=h264|width=1920|height=1080|has_b_frames=0"},
      {"g711u_8k", {"-f", "mulaw", "-ar", "8000", "-ac", "1"}, "codec_name=pcm_mulaw|sample_rate=8000"},
      {"g711a_8k", {"-f", "alaw", "-ar", "8000", "-ac", "1"}, "codec_name=pcm_alaw|sample_rate=8000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Fixture(c.name);
    ASSERT_FALSE(path.empty());
    EXPECT_NE(Probe(c.input_format, path).find(c.expect), std::string::npos);
    // A second call finds the cached file.
    EXPECT_EQ(Fixture(c.name), path);
  }
}

TEST(Fixtures, H264HasAKeyFrameEvery25Frames) {
  std::string out;
  ASSERT_EQ(RunCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                        "frame=key_frame", "-of", "csv=p=0", Fixture("h264_352x288")},
                       &out),
            0);
  int index = 0;
  int keys = 0;
  for (std::size_t pos = 0; pos < out.size();) {
    const auto nl = out.find('\n', pos);
    const std::string line = out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty()) {
      const bool key = line[0] == '1';  // "1" or "1,<side data>"
      EXPECT_EQ(key, index % 25 == 0) << "frame " << index;
      keys += key;
      ++index;
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  EXPECT_EQ(index, 100);
  EXPECT_EQ(keys, 4);
}

TEST(RtspPeer, FfprobeReadsLiveAndFileStreams) {
  RtspPeer peer;
  ASSERT_TRUE(peer.Start());
  const std::string live = Probe({"-rtsp_transport", "tcp"}, peer.Url("/live"));
  EXPECT_NE(live.find("codec_name=h264|width=352|height=288"), std::string::npos) << live;
  EXPECT_NE(live.find("codec_name=pcm_mulaw"), std::string::npos) << live;
  const std::string file = Probe({"-rtsp_transport", "tcp"}, peer.Url("/file"));
  EXPECT_NE(file.find("codec_name=h264|width=352|height=288"), std::string::npos) << file;
}

TEST(RtspPeer, BasicAuthorizationIsEnforced) {
  RtspPeer peer;
  ASSERT_TRUE(peer.Start({.file = "", .user = "admin", .password = "secret"}));
  std::string out;
  EXPECT_NE(RunCommand({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", peer.Url("/live")}, &out), 0);
  const std::string url = "rtsp://admin:secret@127.0.0.1:" + std::to_string(peer.port()) + "/live";
  EXPECT_NE(Probe({"-rtsp_transport", "tcp"}, url).find("codec_name=h264"), std::string::npos);
}

}  // namespace
}  // namespace palomer::test
