// How the exports reach the object behind a decoder handle: a handle holds
// either a live manager or a file player, and each export names what it does
// with either. A NULL or unknown handle gives 0x80060000; an exception
// thrown inside gives 0x80F00002.
#pragma once

#include <utility>

#include "viruzudo/file_player.h"
#include "viruzudo/media_decoder_handle.h"
#include "viruzudo/recording/status_codes.h"

namespace viruzudo {

template <typename OnLiveManager, typename OnFilePlayer>
int32_t OnDecoder(void* decoder, OnLiveManager&& on_live, OnFilePlayer&& on_file) {
  if (!decoder) return kBadArgument;
  try {
    const auto handle = DecoderHandleTable::Get().Find(decoder);
    if (!handle) return kBadArgument;
    if (handle->live) return std::forward<OnLiveManager>(on_live)(*handle->live);
    if (handle->file) return std::forward<OnFilePlayer>(on_file)(*handle->file);
    return kNotServed;
  } catch (...) {
    return kNotServed;
  }
}

// Live handles only: file handles answer 0x80F00002.
template <typename Call>
int32_t OnLive(void* decoder, Call&& call) {
  return OnDecoder(decoder, std::forward<Call>(call), [](FilePlayer&) { return kNotServed; });
}

// File handles only: live handles answer `live_answer`.
template <typename Call>
int32_t OnFile(void* decoder, Call&& call, int32_t live_answer = kNotServed) {
  return OnDecoder(decoder, [live_answer](StreamDecoderManager&) { return live_answer; }, std::forward<Call>(call));
}

}  // namespace viruzudo
