// The exports of file decoders: opening a recorded file (also one still
// being written), its play-status callback, the play controls and the
// length of a growing file.
#include <memory>

#include "viruzudo/export_dispatch.h"
#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/media_library_context.h"

using namespace viruzudo;

namespace {

constexpr int kSeekByBytes = 0, kSeekByChunks = 1, kSeekByTime = 2;

}  // namespace

// The handle enters the table only after Open has succeeded, so on failure the caller gets null
// and the half-built player is destroyed here. A null growing_path means an ordinary file, opened
// at once.
QZ_MEDIA_API void* QZ_DVR_MEDIA_OpenFileDecoderRP3(const char* path, const char* growing_path, int /*mode*/) {
  try {
    auto handle = std::make_shared<MediaDecoderHandle>();
    handle->kind = MediaDecoderHandle::kFile;
    handle->file = std::make_unique<FilePlayer>(MediaLibraryContext::Get().player_factory());
    // A growing file: its length is announced later; nothing is opened yet.
    if (growing_path)
      handle->file->SetGrowing(RecordedFileReader::kGrowingUnannounced, growing_path,
                               RecordedFileReader::kGrowingUnannounced);
    if (handle->file->Open(path) != kOk) return nullptr;
    return DecoderHandleTable::Get().Add(std::move(handle));
  } catch (...) {
    return nullptr;
  }
}

QZ_MEDIA_API int QZ_DVR_MEDIA_RegistFilePlayInfoCallBack(void* decoder, void* user,
                                                         QZ_DVR_MEDIA_FILEPLAYINFO_CALLBACK callback) {
  return OnFile(
      decoder,
      [&](FilePlayer& f) {
        f.SetPlayStatusCallback(user, callback);
        return kOk;
      },
      kFailed);
}

QZ_MEDIA_API int QZ_DVR_MEDIA_PCPause(void* decoder, int pause) {
  return OnFile(decoder, [&](FilePlayer& f) {
    // Saved before the attempt: without a manager Pause answers kNotServed, and the saved flag is
    // what a growing file's start then finds.
    f.SavePause(pause);
    return f.Pause(pause);
  });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_PCSetDirection(void* decoder, int direction) {
  // Checked before the lambda runs, so a refused direction is not saved either. Only 2 (forward)
  // and 3 (backward) pass.
  if (!decoder || (direction != FilePlayer::kForward && direction != FilePlayer::kBackward)) return kBadArgument;
  return OnFile(decoder, [&](FilePlayer& f) {
    f.SaveDirection(direction);
    return f.SetDirection(direction);
  });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_PCSetFrameInterval(void* decoder, int interval) {
  // The accepted range is 2 to 20000 ms with both ends included; 1 and 20001 are refused.
  if (!decoder || interval < FilePlayer::kMinInterval || interval > FilePlayer::kMaxInterval) return kBadArgument;
  return OnFile(decoder, [&](FilePlayer& f) { return f.SetFrameInterval(interval); });
}

// The kind decides which arguments count: bytes and chunks use value and origin, while a time seek
// reads time6 and ignores both. A null time6 matters only for a time seek.
QZ_MEDIA_API int QZ_DVR_MEDIA_PCSetPos(void* decoder, int value, const unsigned char* time6, int kind, int origin) {
  return OnFile(decoder, [&](FilePlayer& f) -> int32_t {
    switch (kind) {
      case kSeekByBytes:
        // Of the three kinds, only a byte position is saved for a growing file's start.
        f.SavePosition(value);
        return f.SeekBytes(value, origin);
      case kSeekByChunks: return f.SeekChunks(value, origin);
      case kSeekByTime: return time6 ? f.SeekTime(time6) : kBadArgument;
      default: return kNotServed;
    }
  });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_PCNextFrame(void* decoder) {
  // The player is paused first and then moved by one picture, so the caller need not pause before
  // stepping.
  return OnFile(decoder, [](FilePlayer& f) { return f.NextFrame(); });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_PCPrevFrame(void* decoder) {
  return OnFile(decoder, [](FilePlayer& f) { return f.PrevFrame(); });
}

QZ_MEDIA_API int QZ_DVR_MEDIA_SetFileLengthRP3(void* decoder, int length, const char* path, int mode) {
  return OnFile(decoder, [&](FilePlayer& f) { return f.SetGrowing(length, path, mode); }, kFailed);
}
