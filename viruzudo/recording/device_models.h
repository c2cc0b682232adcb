// What a device's model code (and stream-type code) selects inside the
// library: which streams are cut into chunks, where audio goes, how channel
// numbers and settings are routed, how files are paced.
#pragma once

#include <cstdint>

namespace viruzudo {

inline constexpr uint32_t kModel101 = 0x01000101;
inline constexpr uint32_t kModel102 = 0x01000102;
inline constexpr uint32_t kModel103 = 0x01000103;
inline constexpr uint32_t kModel104 = 0x01000104;
inline constexpr uint32_t kModel201 = 0x01000201;
inline constexpr uint32_t kModel202 = 0x01000202;
inline constexpr uint32_t kModel204 = 0x01000204;
inline constexpr uint32_t kModel205 = 0x01000205;
inline constexpr uint32_t kModel206 = 0x01000206;
inline constexpr uint32_t kModel301 = 0x01000301;

// Models whose video is H.264 in chunks with the 24-byte head.
bool IsH264Group(uint32_t model);
// Models whose audio goes to the outside audio service.
bool IsAudioServiceGroup(uint32_t model);
// Raw stream bytes of these models are cut into chunks; others stay unparsed.
bool IsChunkedModel(uint32_t model);
// Old-layout headers of these models give frames per second, not a step.
bool OldHeaderGivesFramesPerSecond(uint32_t model);
// Channel numbers are reduced modulo 16 for every model but 0x01000101.
bool ReducesChannelModulo16(uint32_t model);
// One player (slot 0) serves text, brightness and contrast for all channels.
bool FirstSlotServesAllChannels(uint32_t model, uint32_t stream_type);
bool AcceptsShowInfo(uint32_t model);
// OpenSound reports success (others report 0x80F00002 after opening).
bool OpenSoundReportsSuccess(uint32_t model);
// Recorded files of these models can be sought by clock time.
bool SeeksByClockTime(uint32_t model);

// Index into the sound output formats; 6 = the audio service plays; -1 = no sound.
inline constexpr int kSoundByAudioService = 6;
int SoundOutputFormat(uint32_t model, uint32_t stream_type);

enum class FilePacing { kOwnTimer, kReaderThreadWithScan, kReaderThread, kManagerTimer };
FilePacing FilePacingOf(uint32_t model);
// File playback rate is applied by the channel players.
bool RateByPlayers(uint32_t model);

}  // namespace viruzudo
