// Damaged H.264 through the decoder layers with standard error captured:
// the decoders' complaints ("concealing errors", "error while decoding MB")
// stay away with tracing off and arrive as whole trace lines with tracing
// on, also from several decoders at once. Each test runs in a process of
// its own, so each layer installs the route itself.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "h264dec/qz264dec.h"
#include "mkstream.h"
#include "playersdk/open_media.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

// Standard error goes to a file while the object lives.
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrCapture() { Restore(); }
  // Ends the capture and gives what was written.
  std::string Take() {
    Restore();
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

void SetTracing(bool on) {
  if (on)
    setenv("PALOMER_TRACE", "1", 1);
  else
    unsetenv("PALOMER_TRACE");
}

// The fixture's units with the slices after the first key frame damaged
// midway: bytes in the middle of each later unit turned over.
std::vector<std::vector<uint8_t>> DamagedUnits() {
  std::vector<std::vector<uint8_t>> units;
  for (auto& u : mkstream::ReadAccessUnits(Fixture("h264_352x288"))) units.push_back(std::move(u.bytes));
  for (std::size_t i = 1; i < units.size(); ++i) {
    auto& bytes = units[i];
    for (std::size_t at = bytes.size() / 2; at < bytes.size() / 2 + 24 && at < bytes.size(); ++at) bytes[at] ^= 0x5A;
  }
  return units;
}

// Decodes the units on one new decoder; how many pictures came out.
int DecodeAll(const std::vector<std::vector<uint8_t>>& units) {
  Qz264DecParams params;
  params.width_in_macroblocks = 22;
  params.height_in_macroblocks = 18;
  void* decoder = Qz264DecCreate(&params);
  if (!decoder) return -1;
  int pictures = 0;
  for (const auto& u : units) {
    Qz264DecPicture picture;
    if (Qz264DecAU(decoder, u.data(), static_cast<int>(u.size()), 0, 0, &picture, 0) == 0) ++pictures;
  }
  Qz264DecDestroy(decoder);
  return pictures;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CodecLog, DamagedH264IsQuietUnlessTraced) {
  const auto units = DamagedUnits();
  ASSERT_GT(units.size(), 50u);
  const std::string dir = ScratchDir("codec_log_h264");
  const struct {
    bool tracing;
    int threads;
  } cases[] = {{false, 1}, {true, 1}, {false, 4}, {true, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tracing ? "tracing" : "quiet") + ", threads " + std::to_string(c.threads));
    SetTracing(c.tracing);
    StderrCapture capture(dir + "/stderr.txt");
    std::vector<std::thread> decoders;
    std::vector<int> pictures(static_cast<std::size_t>(c.threads));
    for (int t = 0; t < c.threads; ++t)
      decoders.emplace_back([&, t] { pictures[static_cast<std::size_t>(t)] = DecodeAll(units); });
    for (auto& d : decoders) d.join();
    const std::string err = capture.Take();
    SetTracing(false);
    for (int n : pictures) EXPECT_GT(n, 50) << "damaged pictures are still answered";
    if (!c.tracing) {
      EXPECT_EQ(err, "");
      continue;
    }
    // Whole lines, each with the decoder's prefix, and among them the
    // complaints about the damage.
    const auto lines = Lines(err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(err.back(), '\n');
    bool concealing = false;
    for (const auto& line : lines) {
      EXPECT_EQ(line.rfind("[h264 @ ", 0), 0u) << line;
      concealing = concealing || line.find("concealing") != std::string::npos;
    }
    EXPECT_TRUE(concealing) << err;
  }
}

// The player engine's open reads and decodes the start of a file: a damaged
// raw stream opens without a word on standard error.
TEST(CodecLog, PlayerEngineOpensADamagedFileQuietly) {
  const std::string dir = ScratchDir("codec_log_player");
  const std::string path = dir + "/damaged.264";
  {
    std::ofstream out(path, std::ios::binary);
    for (const auto& u : DamagedUnits()) out.write(reinterpret_cast<const char*>(u.data()), std::streamsize(u.size()));
  }
  SetTracing(false);
  StderrCapture capture(dir + "/stderr.txt");
  playersdk::OpenedMedia media;
  ASSERT_EQ(playersdk::OpenMedia(path, true, 25, &media), 0);
  std::deque<playersdk::DecodedPicture> pictures;
  playersdk::Packet packet;
  std::size_t decoded = 0;
  while (media.source->Read(&packet)) {
    if (packet.kind != playersdk::PacketKind::kVideo) continue;
    media.decoder->Decode(packet, &pictures);
    decoded += pictures.size();
    pictures.clear();
  }
  EXPECT_GT(decoded, 50u);
  EXPECT_EQ(capture.Take(), "");
}

}  // namespace
}  // namespace palomer::test
