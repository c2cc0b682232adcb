#include "viruzudo/media_decoder_handle.h"

namespace viruzudo {

DecoderHandleTable& DecoderHandleTable::Get() {
  // Never destroyed: the devices' receive threads may still feed decoders
  // while the process exits.
  static DecoderHandleTable& table = *new DecoderHandleTable;
  return table;
}

}  // namespace viruzudo
