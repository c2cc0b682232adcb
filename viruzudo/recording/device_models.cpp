/*
 * Answers questions about a model by looking its code up in fixed lists; nothing is stored. The
 * groups nest: the audio-service models are all in the H.264 group, which adds 0x01000203,
 * 0x01000205 and 0x01000206. A code found in no list gets the fallbacks: not chunked, no sound,
 * manager timer.
 */
#include "viruzudo/recording/device_models.h"

#include <algorithm>
#include <initializer_list>

namespace viruzudo {
namespace {

bool OneOf(uint32_t model, std::initializer_list<uint32_t> models) {
  return std::find(models.begin(), models.end(), model) != models.end();
}

}  // namespace

bool IsH264Group(uint32_t m) {
  return OneOf(m, {0x01000203, 0x01000205, 0x01000206, 0x01000207, 0x01000209, 0x01000210, 0x01000401,
                   0x01000402, 0x01000403, 0x01000508, 0x01000509, 0x01000600, 0x01000608});
}

bool IsAudioServiceGroup(uint32_t m) {
  return OneOf(m, {0x01000207, 0x01000209, 0x01000210, 0x01000401, 0x01000402, 0x01000403, 0x01000508,
                   0x01000509, 0x01000600, 0x01000608});
}

// Model 104 is cut into chunks without being in the H.264 group, so FilePacingOf gives it the
// manager timer.
bool IsChunkedModel(uint32_t m) { return IsH264Group(m) || m == kModel104; }

bool OldHeaderGivesFramesPerSecond(uint32_t m) {
  return IsAudioServiceGroup(m) || m == kModel104 || m == kModel301;
}

bool ReducesChannelModulo16(uint32_t m) { return m != kModel101; }

bool FirstSlotServesAllChannels(uint32_t m, uint32_t stream_type) {
  return m == kModel102 || stream_type == 0x01030606 || stream_type == 0x01030607;
}

bool AcceptsShowInfo(uint32_t m) { return OneOf(m, {kModel201, kModel202, kModel204}); }

bool OpenSoundReportsSuccess(uint32_t m) { return m == kModel206 || IsAudioServiceGroup(m); }

bool SeeksByClockTime(uint32_t m) { return OneOf(m, {kModel201, kModel202, kModel204}); }

// The audio-service group is settled before the switch. For the others the stream type matters
// only to models 201, 202 and 204: 0x02016100 gives 0, any other type 2.
int SoundOutputFormat(uint32_t m, uint32_t stream_type) {
  if (IsAudioServiceGroup(m)) return kSoundByAudioService;
  switch (m) {
    case kModel101: return 0;
    case kModel102: return 1;
    case kModel103: return 2;
    case kModel104:
    case kModel205:
    case kModel301: return 3;
    case kModel201:
    case kModel202:
    case kModel204: return stream_type == 0x02016100 ? 0 : 2;
    case 0x01000203:
    case kModel206: return 5;
    default: return -1;
  }
}

FilePacing FilePacingOf(uint32_t m) {
  if (m == kModel102) return FilePacing::kOwnTimer;
  if (IsH264Group(m)) return FilePacing::kReaderThreadWithScan;
  if (m == kModel301) return FilePacing::kReaderThread;
  return FilePacing::kManagerTimer;
}

// The same models as in OpenSoundReportsSuccess: the audio-service group and model 206. A new
// audio-service model has to be added here too.
bool RateByPlayers(uint32_t m) {
  return OneOf(m, {kModel206, 0x01000207, 0x01000209, 0x01000210, 0x01000401, 0x01000402, 0x01000403,
                   0x01000508, 0x01000509, 0x01000600, 0x01000608});
}

}  // namespace viruzudo
