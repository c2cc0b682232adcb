#include "viruzudo/media_decoder_handle.h"

namespace viruzudo {

DecoderHandleTable& DecoderHandleTable::Get() {
  static DecoderHandleTable table;
  return table;
}

}  // namespace viruzudo
