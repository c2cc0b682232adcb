// Appends a recorded file to another at a steady pace, as a download does,
// for the growing-file tests (run as a second process):
//   growing_writer SOURCE DEST BYTES_PER_SECOND [PAUSE_AT_BYTE PAUSE_MS [START_DELAY_MS]]
// DEST is created empty at once; every 40 ms the bytes due are appended and
// flushed; at PAUSE_AT_BYTE writing stops for PAUSE_MS once. Prints
// "written" when done.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SOURCE DEST BYTES_PER_SECOND [PAUSE_AT PAUSE_MS [START_DELAY_MS]]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long long rate = std::atoll(argv[3]);
  const long long pause_at = argc > 5 ? std::atoll(argv[4]) : -1;
  const long long pause_ms = argc > 5 ? std::atoll(argv[5]) : 0;
  const long long delay_ms = argc > 6 ? std::atoll(argv[6]) : 0;
  if (rate <= 0 || bytes.empty()) return 2;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  const long long step = std::max(1LL, rate * 40 / 1000);
  bool paused = false;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(step), bytes.size() - at);
    out.write(bytes.data() + at, static_cast<std::streamsize>(n));
    out.flush();
    at += n;
    if (!paused && pause_at >= 0 && static_cast<long long>(at) >= pause_at) {
      paused = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  std::printf("written\n");
  std::fflush(stdout);
  return 0;
}
