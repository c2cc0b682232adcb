// The library's exported functions: argument checks, dispatch to the object
// behind the handle, and exceptions turned into status codes.
#include <array>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include "display/sink_registry.h"
#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/export_dispatch.h"
#include "viruzudo/media_decoder_handle.h"
#include "viruzudo/media_library_context.h"
#include "viruzudo/snapshot.h"
#include "viruzudo/recording/status_codes.h"
#include "viruzudo/video_sink_picture.h"

using namespace viruzudo;

namespace {

constexpr const char* kVersion = "1.1.0.3";
constexpr int kMaxVolume = 0xFFFF;
constexpr int kMaxPictureSetting = 255;

bool IsChannel(int channel) { return channel >= 0 && channel < StreamDecoderManager::kSlots; }
// The sound calls of file decoders take a channel mask (bit k = channel k);
// live decoders take an index and refuse anything above it.
bool IsChannelOrMask(int channel) { return channel >= 0 && channel <= 0xFFFF; }
// Snapshots take one channel more (16), which does not choose the picture anyway.
bool IsSnapshotChannel(int channel) { return channel >= 0 && channel <= StreamDecoderManager::kSlots; }

}  // namespace

// The string is a constant of the library; the caller must not free it.
QZ_MEDIA_API const char* QZ_DVR_MEDIA_GetDecoderSDKVersion(void) { return kVersion; }

// Returns the window value under which the registry knows the sink, for use wherever a window is
// expected; nullptr means a null sink or an exception during registration.
QZ_MEDIA_API QZ_MEDIA_WINDOW QZ_DVR_MEDIA_RegisterVideoSink(const QZ_DVR_MEDIA_VIDEO_SINK_S* sink, void* user) {
  if (!sink) return nullptr;
  try {
    return platform::display::SinkRegistry::Get().Register(std::make_shared<ProgramVideoSink>(*sink, user));
  } catch (...) {
    return nullptr;
  }
}

QZ_MEDIA_API int QZ_DVR_MEDIA_UnregisterVideoSink(QZ_MEDIA_WINDOW window) {
  try {
    return platform::display::SinkRegistry::Get().Unregister(window) ? kOk : kBadArgument;
  } catch (...) {
    return kNotServed;
  }
}

// The window is looked up first, so that an unknown one is answered with kBadArgument instead of a
// request for a picture.
QZ_MEDIA_API int QZ_DVR_MEDIA_RefreshVideoSink(QZ_MEDIA_WINDOW window) {
  try {
    auto& registry = platform::display::SinkRegistry::Get();
    if (!registry.Capabilities(window)) return kBadArgument;
    registry.WantPictureAgain(window);
    return kOk;
  } catch (...) {
    return kNotServed;
  }
}

// Opens a live decoder: the handle made here gets a manager and no file player, so calls passed
// through OnFile answer with their live answer.
QZ_MEDIA_API void* QZ_DVR_MEDIA_OpenDecoder(uint32_t model_code, uint32_t stream_type_code, int /*reserved*/,
                                            int audio_option) {
  try {
    auto& context = MediaLibraryContext::Get();
    auto handle = std::make_shared<MediaDecoderHandle>();
    handle->live = std::make_unique<StreamDecoderManager>(model_code, stream_type_code, context.player_factory());
    // Kept by this handle for its players: another handle's never changes it.
    handle->live->SetAudioOption(audio_option);
    // Added to the table last, so no other call can find the handle before its manager and audio
    // option are set; an exception in any step yields nullptr.
    return DecoderHandleTable::Get().Add(std::move(handle));
  } catch (...) {
    return nullptr;
  }
}

QZ_MEDIA_API int QZ_DVR_MEDIA_CloseDecoder(void* decoder) {
  if (!decoder) return kBadArgument;
  try {
    // Leaves the table before it is let go, so later calls with the same value, a second close
    // included, find nothing and get kBadArgument.
    auto handle = DecoderHandleTable::Get().Remove(decoder);
    if (!handle) return kBadArgument;
    handle.reset();
    return kOk;
  } catch (...) {
    return kBadArgument;
  }
}

// A live decoder starts one channel per call, from channels[0] and windows[0]; further entries are
// ignored. A file player takes the windows and no channel numbers, yet the channel array must
// still be given and its count lie in 1..16.
QZ_MEDIA_API int QZ_DVR_MEDIA_StartPlay(void* decoder, const QZ_MEDIA_WINDOW* windows, unsigned window_count,
                                        const int* channels, unsigned channel_count, int mode) {
  if (!decoder || channel_count < 1 || channel_count > 16) return kBadArgument;
  if (!channels || !windows || window_count < 1) return kBadArgument;
  return OnDecoder(
      decoder, [&](StreamDecoderManager& m) { return m.StartChannel(channels[0], windows[0], mode); },
      [&](FilePlayer& f) {
        // The first up to four windows; the others are none.
        std::array<QZ_MEDIA_WINDOW, FilePlayer::kWindows> first{};
        // Bounded by both counts: 2 windows fill first[0] and first[1] and leave the rest null,
        // while 6 windows fill the array and the surplus is dropped.
        for (unsigned i = 0; i < window_count && i < first.size(); ++i) first[i] = windows[i];
        return f.Start(first, mode);
      });
}

// The channel is passed on unchecked to the live manager; a file player ignores it and stops as a
// whole.
QZ_MEDIA_API int QZ_DVR_MEDIA_StopPlay(void* decoder, int channel) {
  return OnDecoder(
      decoder, [&](StreamDecoderManager& m) { return m.StopChannel(channel); }, [](FilePlayer& f) { return f.Stop(); });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_InputDataToDecoder(void* decoder, int kind, const char* data, int length) {
  if (!decoder) return kBadArgument;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  // The data checks run only once a live manager is found, so a file handle gets kNotServed even
  // with a bad length. Length 0 with null data passes; a positive length needs a pointer.
  return OnLive(decoder, [&](StreamDecoderManager& m) -> int32_t {
    if (length < 0 || (length > 0 && !bytes)) return kBadArgument;
    if (kind == QZ_MEDIA_INPUT_STREAM) return m.InputRaw(bytes, length);
    return m.InputChunk(kind, bytes, length);
  });
}

QZ_MEDIA_API int QZ_IPCAM_MEDIA_InputDataToDecoder(void* decoder, int kind, const char* data, int length,
                                                   uint32_t time_stamp_low, uint32_t time_stamp_high) {
  if (!decoder) return kBadArgument;
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  const uint64_t time_stamp = (uint64_t{time_stamp_high} << 32) | time_stamp_low;
  return OnLive(decoder, [&](StreamDecoderManager& m) -> int32_t {
    if (length < 0 || (length > 0 && !bytes)) return kBadArgument;
    // Raw stream bytes go in without the time stamp; only camera frames carry it further.
    if (kind == QZ_MEDIA_INPUT_STREAM) return m.InputRaw(bytes, length);
    return m.InputCameraFrame(kind, bytes, length, time_stamp);
  });
}

// The outer check admits masks up to 0xFFFF because the kind of handle is not known yet; the live
// branch then narrows to an index. Thus 5 means channel 5 on a live decoder but channels 0 and 2
// on a file, and 16 is refused live but selects channel 4 of a file.
QZ_MEDIA_API int QZ_DVR_MEDIA_OpenSound(void* decoder, int channel) {
  if (!decoder || !IsChannelOrMask(channel)) return kBadArgument;
  return OnDecoder(
      decoder, [&](StreamDecoderManager& m) { return IsChannel(channel) ? m.OpenSound(channel) : kBadArgument; },
      [&](FilePlayer& f) { return f.OpenSound(channel); });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_CloseSound(void* decoder, int channel) {
  if (!decoder || !IsChannelOrMask(channel)) return kBadArgument;
  return OnDecoder(
      decoder, [&](StreamDecoderManager& m) { return IsChannel(channel) ? m.CloseSound(channel) : kBadArgument; },
      [&](FilePlayer& f) { return f.CloseSound(channel); });
}

// Takes a channel index, never a mask, and serves live decoders only; a file handle with a valid
// index gets kNotServed.
QZ_MEDIA_API int QZ_DVR_MEDIA_SetMute(void* decoder, int channel, int mute) {
  if (!decoder || !IsChannel(channel)) return kBadArgument;
  return OnLive(decoder, [&](StreamDecoderManager& m) { return m.SetMute(channel, mute); });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_SetVolume(void* decoder, int channel, int volume) {
  // Both ends of the volume range are accepted, 0 and 65535; the channel follows the same
  // index-or-mask rule as the sound calls.
  if (!decoder || !IsChannelOrMask(channel) || volume < 0 || volume > kMaxVolume) return kBadArgument;
  return OnDecoder(
      decoder, [&](StreamDecoderManager& m) { return IsChannel(channel) ? m.SetVolume(channel, volume) : kBadArgument; },
      [&](FilePlayer& f) { return f.SetVolume(channel, volume); });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_SetOsd(void* decoder, int channel, int enable, const unsigned char* text,
                                     int position_mode, int value) {
  if (!decoder || !IsChannel(channel)) return kBadArgument;
  return OnDecoder(
      decoder, [&](StreamDecoderManager& m) { return m.SetText(channel, enable, text, position_mode, value); },
      [&](FilePlayer& f) { return f.SetText(channel, enable, text, position_mode, value); });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_SetShowInfo(void* decoder, int show) {
  // A null decoder is no error here: it sets the library-wide default. This must come before
  // OnDecoder, which would answer null with kBadArgument.
  if (!decoder) {
    MediaLibraryContext::Get().show_info_default = show;
    return kOk;
  }
  return OnDecoder(
      decoder, [&](StreamDecoderManager& m) { return m.SetShowInfo(show); },
      [&](FilePlayer& f) { return f.SetShowInfo(show); });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_SetChBrightness(void* decoder, int channel, unsigned value) {
  // The value is unsigned, so one test covers both ends: a caller's -1 arrives as 4294967295 and
  // is refused.
  if (!decoder || !IsChannel(channel) || value > kMaxPictureSetting) return kBadArgument;
  return OnDecoder(
      decoder, [&](StreamDecoderManager& m) { return m.SetBrightness(channel, value); },
      [&](FilePlayer& f) { return f.SetBrightness(channel, value); });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_SetChContrast(void* decoder, int channel, int value) {
  if (!decoder || !IsChannel(channel) || value < 0 || value > kMaxPictureSetting) return kBadArgument;
  return OnDecoder(
      decoder, [&](StreamDecoderManager& m) { return m.SetContrast(channel, value); },
      [&](FilePlayer& f) { return f.SetContrast(channel, value); });
}

// Has no decoder to act on and changes nothing: a nonzero flag with a value of 0..15 gets
// kNotServed, anything else kBadArgument.
QZ_MEDIA_API int QZ_DVR_MEDIA_SetBrightness(int flag, int value, int, int, int) {
  return (flag != 0 && value >= 0 && value <= 15) ? kNotServed : kBadArgument;
}

QZ_MEDIA_API int QZ_DVR_MEDIA_SetDecCallBack(void* decoder, int channel, QZ_DVR_MEDIA_DEC_CALLBACK callback,
                                             void* user) {
  if (!decoder || !IsChannel(channel)) return kBadArgument;
  // The handle value is passed along with the channel and user pointer because
  // DecodedPictureCallback has a field for it.
  return OnDecoder(
      decoder, [&](StreamDecoderManager& m) { return m.RouteDecodedPictureCallback(decoder, channel, callback, user); },
      [&](FilePlayer& f) { return f.RouteDecodedPictureCallback(decoder, channel, callback, user); });
}

// The number means different things by handle: a live manager takes it as its wake timer setting,
// unchecked here, a file player as its playing rate.
QZ_MEDIA_API int QZ_DVR_MEDIA_PCSetRate(void* decoder, int rate) {
  return OnDecoder(
      decoder, [&](StreamDecoderManager& m) { return m.SetWakeTimer(rate); },
      [&](FilePlayer& f) {
        // A rate outside the file player's limits is answered with kNotServed, not kBadArgument.
        if (rate < FilePlayer::kMinRate || rate > FilePlayer::kMaxRate) return kNotServed;
        return f.SetRate(rate);
      });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_RegistDrawFunCallback(void* decoder, int, QZ_DVR_MEDIA_DRAWFUN_CALLBACK callback,
                                                    void* user) {
  // Live handles get kFailed here in place of OnFile's usual kNotServed. The unnamed integer is
  // ignored.
  return OnFile(
      decoder,
      [&](FilePlayer& f) {
        f.SetDrawCallback(decoder, callback, user);
        return kOk;
      },
      kFailed);
}

QZ_MEDIA_API int QZ_DVR_MEDIA_CaptureVideoImageEx(void* decoder, int channel, unsigned char* rgb,
                                                  unsigned long capacity, unsigned* width, unsigned* height,
                                                  int flip) {
  if (!decoder || !rgb || !width || !height || !IsSnapshotChannel(channel)) return kBadArgument;
  // Shared by both kinds of handle, since a file player's pictures are also reached through a
  // manager. The channel is only range-checked and not passed on; capacity limits the bytes of
  // rgb.
  auto capture = [&](StreamDecoderManager& m) {
    return CaptureVideoImage(m, rgb, static_cast<std::size_t>(capacity), width, height, flip);
  };
  return OnDecoder(decoder, capture, [&](FilePlayer& f) {
    // A file player may have no manager; the size is then set to 0 by 0, so the caller does not
    // read a stale one.
    if (StreamDecoderManager* m = f.manager()) return capture(*m);
    *width = *height = 0;
    return kFailed;
  });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_CaptureVideoImage(void* decoder, int channel, unsigned char* rgb, unsigned* width,
                                                unsigned* height, int flip) {
  // Passes the largest capacity, so no real limit applies: the caller must size rgb for the whole
  // picture beforehand.
  return QZ_DVR_MEDIA_CaptureVideoImageEx(decoder, channel, rgb, std::numeric_limits<unsigned long>::max(), width,
                                          height, flip);
}

// Works without a decoder, so it catches exceptions itself and reports them as kFileOpen; path,
// pixels and size go to SaveBmpFile unchecked.
QZ_MEDIA_API int QZ_DVR_MEDIA_Save2BMPFile(const char* path, const void* rgb, int width, int height) {
  try {
    return SaveBmpFile(path, static_cast<const uint8_t*>(rgb), width, height);
  } catch (...) {
    return kFileOpen;
  }
}
