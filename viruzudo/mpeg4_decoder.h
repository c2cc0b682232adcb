// The channel player's MPEG-4 decoder binding: the first instance in the
// process loads the MPEG-4 decoder library (PlayDll) from the folder of the
// media library's own file and looks up its entry `decore`; the last one to
// go unloads it. A missing library or entry leaves the entry unset. No
// picture is decoded through it.
#pragma once

#include "decore/decore.h"

namespace viruzudo {

class Mpeg4Decoder {
 public:
  Mpeg4Decoder();
  ~Mpeg4Decoder();
  Mpeg4Decoder(const Mpeg4Decoder&) = delete;
  Mpeg4Decoder& operator=(const Mpeg4Decoder&) = delete;
};

}  // namespace viruzudo
