/*
 * Runs ffprobe and ffmpeg as child processes and turns their text output and copied files into
 * values that tests can compare. ffprobe's lines are cut into fields, by name for streams and by
 * position for packets. The raw copies are read back from a scratch folder, and the H.264 splitter
 * cuts a file's bytes at the positions the packet listing gives. A tool that fails is a non-fatal
 * test failure in most calls, while the duration and decoding probes report it through their
 * result.
 */
#include "avi_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "support/child_process.h"
#include "support/fixtures.h"

namespace palomer::recording_files::test {
namespace {

using palomer::test::RunCommand;

// Empty lines are dropped, so each line handed on stands for one stream, packet or value.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// An empty part between two separators is kept, so later fields hold their place, but getline
// gives none after a trailing separator: "a,,b," becomes "a", "" and "b".
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A field that is absent and one that is empty both give "".
std::string ProbedStream::Text(const std::string& key) const {
  const auto it = fields.find(key);
  return it == fields.end() ? "" : it->second;
}

double ProbedStream::Number(const std::string& key) const {
  const std::string t = Text(key);
  // NaN equals nothing, itself included, so an equality check on an absent value fails instead of
  // passing by chance as 0 could.
  if (t.empty() || t == "N/A") return std::nan("");
  return std::strtod(t.c_str(), nullptr);
}

std::vector<ProbedStream> ProbeStreams(const std::string& path) {
  std::string out;
  const int rc = RunCommand({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                             "stream=index,codec_type,codec_name,width,height,r_frame_rate,sample_rate,"
                             "channels,duration,nb_read_packets",
                             "-of", "compact=p=0", path},
                            &out);
  // Not fatal: whatever lines were printed are still parsed, and the test goes on with them.
  EXPECT_EQ(rc, 0) << out;
  std::vector<ProbedStream> streams;
  for (const auto& line : Lines(out)) {
    ProbedStream s;
    for (const auto& field : Split(line, '|')) {
      // Only the first '=' separates, so a value may hold more of them: "a=b=c" gives field "a"
      // the value "b=c".
      const auto eq = field.find('=');
      if (eq != std::string::npos) s.fields[field.substr(0, eq)] = field.substr(eq + 1);
    }
    streams.push_back(std::move(s));
  }
  return streams;
}

double ProbeDuration(const std::string& path) {
  std::string out;
  if (RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, &out) != 0)
    return std::nan("");
  const auto lines = Lines(out);
  if (lines.empty() || lines[0] == "N/A") return std::nan("");
  return std::strtod(lines[0].c_str(), nullptr);
}

// The pointer goes into `streams`, so it is good only as long as that vector lives unchanged.
const ProbedStream* FindStream(const std::vector<ProbedStream>& streams, const std::string& type) {
  for (const auto& s : streams) {
    if (s.Text("codec_type") == type) return &s;
  }
  return nullptr;
}

std::vector<ProbedPacket> ProbePackets(const std::string& path, const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error", "-show_entries", "packet=stream_index,size,pos,flags",
                                   "-of", "csv=p=0"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(path);
  std::string out;
  EXPECT_EQ(RunCommand(argv, &out), 0) << out;
  std::vector<ProbedPacket> packets;
  for (const auto& line : Lines(out)) {
    // stream_index,size,pos,flags in ffprobe's own order of the section
    const auto f = Split(line, ',');
    // Lines with fewer than four fields are passed over, as the fields are read by index below.
    if (f.size() < 4) continue;
    ProbedPacket p;
    p.stream = std::atoi(f[0].c_str());
    p.size = std::atoll(f[1].c_str());
    // -1 stands for a packet without a known position; SplitWithFfprobe refuses such packets.
    p.pos = f[2] == "N/A" ? -1 : std::atoll(f[2].c_str());
    // ffprobe's flags begin with 'K' for a key packet and with '_' otherwise.
    p.key = !f[3].empty() && f[3][0] == 'K';
    packets.push_back(p);
  }
  return packets;
}

std::string DecodeErrors(const std::string& path) {
  std::string out;
  const int rc = RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"}, &out);
  // The exit code makes the result non-empty even when the failing run printed nothing, so
  // comparing with "" is enough to notice it.
  if (rc != 0) out += "exit " + std::to_string(rc);
  return out;
}

namespace {

std::vector<uint8_t> CopyOut(const std::string& path, const std::string& map, const std::string& format,
                             const std::string& out_path) {
  std::string out;
  // -y lets a second copy into the same scratch folder replace the first instead of being refused.
  // -copyinkf keeps pictures before the first key frame, which a stream copy otherwise leaves out,
  // so the bytes can be compared with the whole stream.
  EXPECT_EQ(RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-map", map, "-c", "copy",
                        "-copyinkf", "-f", format, out_path},
                       &out),
            0)
      << out;
  return palomer::test::ReadFileBytes(out_path);
}

}  // namespace

std::vector<uint8_t> CopyVideoOut(const std::string& path, const std::string& scratch) {
  return CopyOut(path, "0:v:0", "h264", scratch + "/copied.264");
}

std::vector<uint8_t> CopyAudioOut(const std::string& path, const std::string& format, const std::string& scratch) {
  return CopyOut(path, "0:a:0", format, scratch + "/copied." + format);
}

std::vector<RawAccessUnit> SplitWithFfprobe(const std::string& path) {
  const auto bytes = palomer::test::ReadFileBytes(path);
  std::vector<RawAccessUnit> units;
  // Naming the input format makes ffprobe read the file as raw H.264, whatever its name ends in.
  for (const auto& p : ProbePackets(path, {"-f", "h264"})) {
    // The negative position is ruled out before the cast to an unsigned type. With 150 bytes, a
    // packet at 100 of size 50 just fits; one of size 51 fails the test, and no units are returned
    // at all.
    if (p.pos < 0 || static_cast<size_t>(p.pos + p.size) > bytes.size()) {
      ADD_FAILURE() << "packet outside " << path;
      return {};
    }
    RawAccessUnit u;
    u.bytes.assign(bytes.begin() + p.pos, bytes.begin() + p.pos + p.size);
    u.key = p.key;
    units.push_back(std::move(u));
  }
  return units;
}

}  // namespace palomer::recording_files::test
