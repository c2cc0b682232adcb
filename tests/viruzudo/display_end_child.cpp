// A program shaped as Palomer is when its display goes: a Qt GUI
// application on the X server DISPLAY names, and threads of its own that
// feed live decoders of the media library without pause, as the device
// sessions' receive threads do. It prints "feeding" once every thread has
// fed its decoder and then runs until the X server ends, when Qt ends the
// process with exit status 1 while the threads are still feeding.
// Argument: an H.264 elementary stream file.
#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "mkstream.h"
#include "xj_viruzudo.h"

namespace {

constexpr int kDecoders = 16;
constexpr unsigned kModel = 0x01000207, kStreamType = 0x02079602;

void Present(void*, const QZ_DVR_MEDIA_PICTURE_S*) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QGuiApplication app(argc, argv);
  const mkstream::Stream stream = mkstream::MakeLiveStream(mkstream::ReadAccessUnits(argv[1]), {}, {});
  if (stream.bytes.empty()) return 2;
  static const QZ_DVR_MEDIA_VIDEO_SINK_S sink{QZ_MEDIA_SINK_TAKES_YUY2 | QZ_MEDIA_SINK_TAKES_YUV420, &Present,
                                             nullptr};
  std::atomic<int> fed{0};
  for (int i = 0; i < kDecoders; ++i) {
    // Never joined: they feed until the process ends, whatever ends it.
    std::thread([&stream, &fed] {
      void* decoder = QZ_DVR_MEDIA_OpenDecoder(kModel, kStreamType, 1, 0);
      QZ_MEDIA_WINDOW window = QZ_DVR_MEDIA_RegisterVideoSink(&sink, nullptr);
      const int channel = 0;
      QZ_DVR_MEDIA_StartPlay(decoder, &window, 1, &channel, 1, 0);
      bool counted = false;
      for (;;) {
        for (std::size_t at = 0; at < stream.bytes.size(); at += 3000) {
          const std::size_t n = std::min<std::size_t>(3000, stream.bytes.size() - at);
          QZ_DVR_MEDIA_InputDataToDecoder(decoder, 0, reinterpret_cast<const char*>(stream.bytes.data() + at),
                                          static_cast<int>(n));
          if (!counted) counted = true, ++fed;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
    }).detach();
  }
  while (fed.load() < kDecoders) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::printf("feeding\n");
  std::fflush(stdout);
  return app.exec();
}
