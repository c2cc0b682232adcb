// Appends a recorded file to another at a steady pace, as a download does,
// for the growing-file tests (run as a second process):
//   growing_writer SOURCE DEST BYTES_PER_SECOND [START_DELAY_MS [HOLD_AT RELEASE_FILE]]
// DEST is created empty at once. After START_DELAY_MS, every 40 ms the bytes
// due by the clock since the start are appended and flushed, so a late wake-up
// never slows the download down. Once HOLD_AT bytes are written the writer
// prints "held N" (N: the bytes written) and stops until RELEASE_FILE exists;
// the clock then starts over from there. Prints "written" when done.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPeriod = std::chrono::milliseconds(40);
constexpr auto kReleasePoll = std::chrono::milliseconds(10);
constexpr auto kLongestHold = std::chrono::minutes(10);  // never outlive a test that gave up

bool WaitForRelease(const std::string& path) {
  const auto end = Clock::now() + kLongestHold;
  while (::access(path.c_str(), F_OK) != 0) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(kReleasePoll);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SOURCE DEST BYTES_PER_SECOND [START_DELAY_MS [HOLD_AT RELEASE_FILE]]\n",
                 argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long long rate = std::atoll(argv[3]);
  const long long delay_ms = argc > 4 ? std::atoll(argv[4]) : 0;
  const long long hold_at = argc > 6 ? std::atoll(argv[5]) : -1;
  const std::string release = argc > 6 ? argv[6] : "";
  if (rate <= 0 || bytes.empty()) return 2;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));

  auto since = Clock::now();
  std::size_t at = 0, at_since = 0;  // bytes written, and at `since`
  bool held = false;
  while (at < bytes.size()) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    std::size_t due = std::min(bytes.size(), at_since + static_cast<std::size_t>(rate * elapsed / 1000));
    if (!held && hold_at >= 0) due = std::min(due, static_cast<std::size_t>(hold_at));
    if (due > at) {
      out.write(bytes.data() + at, static_cast<std::streamsize>(due - at));
      out.flush();
      if (!out) return 1;
      at = due;
    }
    if (!held && hold_at >= 0 && at >= static_cast<std::size_t>(hold_at)) {
      held = true;
      std::printf("held %zu\n", at);
      std::fflush(stdout);
      if (!WaitForRelease(release)) return 3;
      since = Clock::now();
      at_since = at;
    }
    std::this_thread::sleep_for(kPeriod);
  }
  std::printf("written\n");
  std::fflush(stdout);
  return 0;
}
