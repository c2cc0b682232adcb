// The library's status codes for its own code (the exported names are in
// include/xj_viruzudo.h).
#pragma once

#include <cstdint>

#include "viruzudo/include/xj_viruzudo.h"

namespace viruzudo {

// Each name takes its value from the exported one, so this code and users of the exported
// interface see the same number. Change a value in the exported header, not here.
inline constexpr int32_t kOk = QZ_MEDIA_OK;
inline constexpr int32_t kBadArgument = QZ_MEDIA_E_BAD_ARGUMENT;
// Not always a refusal: StreamDecoderManager::OpenSound returns it for some models although the
// sound is open by then.
inline constexpr int32_t kNotServed = QZ_MEDIA_E_NOT_SERVED;
inline constexpr int32_t kAlreadyRunning = QZ_MEDIA_E_ALREADY_RUNNING;
inline constexpr int32_t kNotOpen = QZ_MEDIA_E_NOT_OPEN;
// SetShowInfo returns this when no slot holds a player, which keeps that case apart from kFailed,
// where a player did not take the setting.
inline constexpr int32_t kNothingToDo = QZ_MEDIA_E_NOTHING_TO_DO;
inline constexpr int32_t kFailed = QZ_MEDIA_E_FAILED;
inline constexpr int32_t kInputFull = QZ_MEDIA_E_INPUT_FULL;
inline constexpr int32_t kPlayerCreate = QZ_MEDIA_E_PLAYER_CREATE;
inline constexpr int32_t kReadyEvent = QZ_MEDIA_E_READY_EVENT;
inline constexpr int32_t kThreadStart = QZ_MEDIA_E_THREAD_START;
inline constexpr int32_t kTimer = QZ_MEDIA_E_TIMER;
inline constexpr int32_t kFileOpen = QZ_MEDIA_E_FILE_OPEN;
inline constexpr int32_t kSeekNegative = QZ_MEDIA_E_SEEK_NEGATIVE;
inline constexpr int32_t kFileShort = QZ_MEDIA_E_FILE_SHORT;
inline constexpr int32_t kSeekBeyond = QZ_MEDIA_E_SEEK_BEYOND;
inline constexpr int32_t kAlreadyOpen = QZ_MEDIA_E_ALREADY_OPEN;
inline constexpr int32_t kNameShort = QZ_MEDIA_E_NAME_SHORT;
inline constexpr int32_t kHeader = QZ_MEDIA_E_HEADER;
inline constexpr int32_t kFramedLength = QZ_MEDIA_E_FRAMED_LENGTH;

}  // namespace viruzudo
