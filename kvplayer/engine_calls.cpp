/*
 * Binds the table to the linked engine library, so callers reach the engine through pointers.
 */
#include "engine_calls.h"

namespace kvplayer {

const EngineCalls& LibraryEngineCalls() {
  // Filled by position, so keep the order of the struct's fields: Stop and Pause share a type, and
  // swapping them would still compile.
  static const EngineCalls calls{
      QZ_PLAYER_Initialize,   QZ_PLAYER_Uninitialize, QZ_PLAYER_SetStateCallBack, QZ_PLAYER_GetVolume,
      QZ_PLAYER_SetVolume,    QZ_PLAYER_SetMute,      QZ_PLAYER_GetMediaAttr,     QZ_PLAYER_SetMediaAttr,
      QZ_PLAYER_SetDrawWnd,   QZ_PLAYER_OpenFile,     QZ_PLAYER_GetFileAttr,      QZ_PLAYER_CloseFile,
      QZ_PLAYER_Stop,         QZ_PLAYER_Pause,        QZ_PLAYER_Play,             QZ_PLAYER_Fast,
      QZ_PLAYER_Slow,         QZ_PLAYER_OneByOne,     QZ_PLAYER_GetPlayPos,       QZ_PLAYER_SetPlayPos,
      QZ_PLAYER_GetState,     QZ_PLAYER_SnapBMP,      QZ_PLAYER_RegisterVideoSink, QZ_PLAYER_UnregisterVideoSink};
  return calls;
}

}  // namespace kvplayer
