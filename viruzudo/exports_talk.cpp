// The talk exports: talk handles (microphone capture and received talk
// audio), kept in a table of their own, never mixed with decoder handles.
#include <memory>

#include "viruzudo/handle_table.h"
#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/recording/status_codes.h"
#include "viruzudo/talk_session.h"

using namespace viruzudo;

namespace {

// Callers fill this structure on their side of the library boundary, so a changed field size or
// padding must stop the build.
static_assert(sizeof(QZ_DVR_MEDIA_TALK_ATTR_S) == 24, "talk attributes: six int32");

HandleTable<TalkSession>& TalkHandles() {
  // Never destroyed: talk data may still come from other threads while the
  // process exits.
  static HandleTable<TalkSession>& table = *new HandleTable<TalkSession>;
  return table;
}

}  // namespace

QZ_MEDIA_API void* QZ_DVR_MEDIA_OpenTalk(const QZ_DVR_MEDIA_TALK_ATTR_S* attr, QZ_DVR_MEDIA_TALK_CALLBACK callback,
                                         int decoder_kind, void* user) {
  // The index may run from 0 up to and including kHighestIndex, and a callback is required.
  // Refusing here avoids making a session at all.
  if (!attr || attr->index < 0 || attr->index > TalkSession::kHighestIndex || !callback) return nullptr;
  try {
    auto session = std::make_shared<TalkSession>();
    if (session->Open(*attr, callback, decoder_kind, user) != kOk) return nullptr;
    // Added last, so the table holds no session whose Open failed.
    return TalkHandles().Add(std::move(session));
  } catch (...) {
    return nullptr;
  }
}

QZ_MEDIA_API void QZ_DVR_MEDIA_TalkPlay(void* talk) {
  if (!talk) return;
  try {
    if (auto session = TalkHandles().Find(talk)) session->Play();
  } catch (...) {
  }
}

QZ_MEDIA_API int QZ_DVR_MEDIA_CloseTalk(void* talk) {
  if (!talk) return kBadArgument;
  try {
    // The entry is taken out before the session closes, so a second close with the same handle
    // finds nothing, answers kBadArgument and cannot close it twice.
    auto session = TalkHandles().Remove(talk);
    if (!session) return kBadArgument;
    session->Close();
    return kOk;
  } catch (...) {
    return kBadArgument;
  }
}

QZ_MEDIA_API int QZ_DVR_MEDIA_InputTalkData(void* talk, const char* data, int length, uint32_t time_stamp_low,
                                            uint32_t time_stamp_high) {
  if (!talk) return kBadArgument;
  try {
    auto session = TalkHandles().Find(talk);
    if (!session) return kBadArgument;
    // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined. High 1 and low 5 give 4294967301.
    return session->Input(reinterpret_cast<const uint8_t*>(data), length,
                          (uint64_t{time_stamp_high} << 32) | time_stamp_low);
  } catch (...) {
    return kNotServed;
  }
}
