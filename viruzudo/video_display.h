// The display window of one channel player: puts the player's decoded
// pictures into the video sink its window handle names. The mode is chosen
// by what the sink takes when the picture size becomes known: packed YUY2
// that the sink scales (mode 2), 16-bit 5-6-5 pixels (mode 1), or 24-bit
// pixels in bottom-up rows (mode 0, also for a window that names no sink).
// A YUY2 sink that also takes planar pictures gets the decoded planes as they
// are and converts them once to what it shows; YUY2 is packed for it only
// while a draw callback wants packed pixels to draw over, and the planes are
// copied only while there is text or a marked area to draw into them.
// It keeps the on-screen text and the marked area, calls the program's draw
// callback over each picture, and converts the last picture for snapshots.
// A picture shown again unchanged (same picture, window, size, marked area,
// text and show-info flag, no draw callback) is not converted again: the
// sink gets what it was handed last, marked as repeated. The display's owner
// hears (SetWakeListener) when a picture shown again would differ, or when
// the sink wants its picture again, so a paused player need not present it
// again on the chance.
//
// Threads: SetPictureSize, Reset and Present run on the player's thread;
// the text, the marked area, the show-info flag and snapshots may be used
// from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "display/video_sink.h"
#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/osd_text.h"
#include "viruzudo/planar_picture.h"

namespace viruzudo {

class VideoDisplay {
 public:
  enum Mode { kGdi = 0, kRgb565 = 1, kYuy2 = 2 };
  // Pictures with a side above this are refused.
  static constexpr int kLargestSide = 4096;

  explicit VideoDisplay(int show_info = 0) : show_info_(show_info) {}
  ~VideoDisplay();
  VideoDisplay(const VideoDisplay&) = delete;
  VideoDisplay& operator=(const VideoDisplay&) = delete;

  // Sets the display up for a new picture size (after Reset): the mode, or
  // -1 when the size is refused.
  int SetPictureSize(QZ_MEDIA_WINDOW window, int width, int height);
  // Releases the buffers, blackens the window and forgets it; the text stays.
  void Reset();
  // Shows one decoded picture of the size set up. `again`: the caller shows
  // the picture it presented last once more (nothing decoded since).
  void Present(const PlanarPicture& picture, bool again = false);
  // The picture as 24-bit pixels (B, G, R), rows top-down, into `rgb`
  // (3 * width * height bytes): mode 1 through 5-6-5 pixels, the other modes
  // straight from the planes.
  void CopyPicture(const PlanarPicture& picture, uint8_t* rgb) const;

  struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
  };
  // The marked area in cells of 12 pixels (24 for pictures wider than 400).
  void SetMarkedArea(int x0, int x1, int y0, int y1);
  Area marked_area() const;

  int32_t SetOsdText(int enable, const unsigned char* text, int position_mode, int value) {
    const int32_t status = text_.Set(enable, text, position_mode, value);
    Changed();
    return status;
  }
  int SetShowInfo(int flag) {
    show_info_ = flag;
    Changed();
    return 1;
  }
  void SetDrawCallback(void* decoder, QZ_DVR_MEDIA_DRAWFUN_CALLBACK callback, void* user);
  // A draw callback is installed: it may draw something new over each
  // picture, so a paused player shows its picture again and again.
  bool DrawnOver();
  // Called, on any thread, when what a picture is drawn with changed or the
  // sink wants its last picture again. Set before the display is used.
  void SetWakeListener(std::function<void()> wake) { wake_ = std::move(wake); }
  bool SetPictureAdjust(int, int, int) { return true; }

  QZ_MEDIA_WINDOW window() const { return window_; }

 private:
  void PaintMarkedArea(uint8_t* pixels, std::ptrdiff_t stride);
  void DrawText(uint8_t* pixels, std::ptrdiff_t stride);
  // The planar form: the decoded planes, or a copy with text and area drawn in.
  void PresentPlanar(const PlanarPicture& picture, uint64_t changes);
  Area ClippedMarkedArea() const;
  void Changed() {
    changes_.fetch_add(1);
    if (wake_) wake_();
  }
  // The sink's last picture again, when nothing it shows has changed since.
  bool PresentRepeat(const PlanarPicture& picture);
  void HandToSink(const platform::display::Picture& shown, const uint8_t* from, uint64_t changes);

  QZ_MEDIA_WINDOW window_ = nullptr;
  bool has_sink_ = false;
  bool planar_ = false;           // the sink takes the decoded planes
  std::atomic<int> mode_{kGdi};
  std::atomic<int> width_{0}, height_{0};
  std::vector<uint8_t> surface_;  // the pixels handed to the sink (made when first needed)
  std::vector<uint8_t> planes_;   // planar copy with text drawn in (made when first needed)
  std::ptrdiff_t stride_ = 0;

  mutable std::mutex area_lock_;
  Area area_;
  OsdText text_;
  std::atomic<int> show_info_;
  // Counts changes of what a picture is drawn with (text, area, show-info
  // flag, draw callback), so a picture shown again is redrawn after one.
  std::atomic<uint64_t> changes_{0};
  // What the sink was handed last (player's thread); the pixels stay in
  // surface_ or planes_, the planes are the decoder's until it decodes again.
  bool handed_ = false;
  uint64_t handed_changes_ = 0;
  platform::display::Picture handed_picture_;
  const uint8_t* handed_from_ = nullptr;  // the decoded picture's luma plane
  std::function<void()> wake_;
  uint64_t watch_token_ = 0;  // the sink's watch (player's thread)

  std::mutex callback_lock_;
  void* callback_decoder_ = nullptr;
  QZ_DVR_MEDIA_DRAWFUN_CALLBACK callback_ = nullptr;
  void* callback_user_ = nullptr;
};

}  // namespace viruzudo
