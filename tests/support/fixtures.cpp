/*
 * Fixture looks a name up in a table of ffmpeg recipes and returns the cached file, running ffmpeg
 * through RunCommand only when that file is missing. Parallel processes take turns by a file lock,
 * and a finished file appears by rename. Failures are reported to the running test through gtest.
 */
#include "support/fixtures.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace palomer::test {
namespace {

struct Recipe {
  const char* file;
  std::vector<std::string> args;  // ffmpeg arguments between the input options and the output
};

std::vector<std::string> H264(const char* size) {
  // At 25 frames a second, 4 seconds give 100 frames with key frames at 0, 25, 50 and 75; scene
  // cuts add none, and repeat-headers puts the parameter sets before each.
  return {"-f", "lavfi", "-i", std::string("testsrc2=size=") + size + ":rate=25", "-t", "4",
          "-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-g", "25",
          "-keyint_min", "25", "-sc_threshold", "0", "-bf", "0", "-x264-params", "repeat-headers=1",
          "-f", "h264"};
}

std::vector<std::string> G711(const char* codec, const char* format) {
  // One byte per sample: 8000 a second for 4 seconds make 32000 bytes, with no header.
  return {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "4",
          "-ac", "1", "-ar", "8000", "-c:a", codec, "-f", format};
}

const std::map<std::string, Recipe>& Recipes() {
  static const std::map<std::string, Recipe> recipes = {
      {"h264_352x288", {"h264_352x288.264", H264("352x288")}},
      {"h264_704x576", {"h264_704x576.264", H264("704x576")}},
      {"h264_1920x1080", {"h264_1920x1080.264", H264("1920x1080")}},
      {"h264_350x288", {"h264_350x288.264", H264("350x288")}},
      {"g711u_8k", {"g711u_8k.ulaw", G711("pcm_mulaw", "mulaw")}},
      {"g711a_8k", {"g711a_8k.alaw", G711("pcm_alaw", "alaw")}},
  };
  return recipes;
}

}  // namespace

std::string SourceDir() { return PALOMER_SOURCE_DIR; }

std::string ScratchDir(const std::string& name) {
  namespace fs = std::filesystem;
  // The process number keeps parallel runs apart; a second call with the same name in one process
  // empties the first one's folder.
  const fs::path dir = fs::path(PALOMER_FIXTURE_DIR).parent_path() / "scratch" /
                       (name + "." + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir.string();
}

std::string Fixture(const std::string& name) {
  namespace fs = std::filesystem;
  const auto it = Recipes().find(name);
  if (it == Recipes().end()) {
    ADD_FAILURE() << "unknown fixture " << name;
    return "";
  }
  const fs::path dir = PALOMER_FIXTURE_DIR;
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path out = dir / it->second.file;
  if (fs::exists(out)) return out.string();

  // One maker at a time across parallel test processes.
  const std::string lock_path = (dir / ".lock").string();
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  // Looks again under the lock, as another process may have made the file while this one waited.
  if (!fs::exists(out)) {
    // Written under another name so that the check made without the lock never finds a
    // half-written file. The ending .part tells ffmpeg no format, hence -f in each recipe; -y
    // overwrites a leftover.
    const std::string tmp = out.string() + ".part";
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), it->second.args.begin(), it->second.args.end());
    argv.push_back(tmp);
    std::string log;
    const int rc = RunCommand(argv, &log);
    if (rc == 0) fs::rename(tmp, out, ec);
    if (rc != 0 || ec) ADD_FAILURE() << "ffmpeg could not make fixture " << name << ": " << log;
  }
  if (lock >= 0) ::close(lock);
  return fs::exists(out) ? out.string() : "";
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace palomer::test
