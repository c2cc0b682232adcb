// A closed recording turned back into the form it had on the disk while it
// was being written, as a crash leaves it: the open header with the format
// and no counts, the chunks (audio of a file without video still tagged
// "01wb") and the temporary index beside them.
#pragma once

#include <cstdint>
#include <vector>

namespace palomer::recording_files::test {

struct OpenForm {
  std::vector<uint8_t> avi;
  std::vector<uint8_t> index;
  bool index_beside = true;
};

OpenForm OpenFormOf(const std::vector<uint8_t>& closed);

}  // namespace palomer::recording_files::test
