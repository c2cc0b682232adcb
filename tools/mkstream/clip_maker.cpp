#include "clip_maker.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace mkstream {
namespace {

bool RunFfmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run ffmpeg (is it installed?)\n");
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool MakeClip(MadeClip* clip) {
  if (!clip) return false;
  std::string pattern = (std::filesystem::temp_directory_path() / "simclip.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "cannot make a folder for the clip\n");
    return false;
  }
  clip->folder = pattern;
  clip->video = clip->folder + "/clip.264";
  clip->audio = clip->folder + "/clip.ulaw";
  const bool ok =
      RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25", "-t", "10", "-c:v", "libx264", "-profile:v",
                 "baseline", "-pix_fmt", "yuv420p", "-g", "25", "-keyint_min", "25", "-sc_threshold", "0", "-bf", "0",
                 "-x264-params", "repeat-headers=1", "-f", "h264", clip->video}) &&
      RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "10", "-ac", "1", "-ar", "8000",
                 "-c:a", "pcm_mulaw", "-f", "mulaw", clip->audio});
  if (!ok) {
    std::fprintf(stderr, "ffmpeg could not make the clip\n");
    RemoveClip(*clip);
  }
  return ok;
}

void RemoveClip(const MadeClip& clip) {
  if (clip.folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(clip.folder, ec);
}

}  // namespace mkstream
