// Two-character hexadecimal text to a byte, as the address fields of the
// configuration pages type the parts of a MAC address.
#pragma once

#include <string_view>

namespace palomer {

// The byte of the first two characters of `text` (case does not matter):
// the first one's digit times 16 plus the second one's. A character that is
// no hexadecimal digit counts as the digit before it (0 at the start); a
// one-character text gives its digit times 16; later characters do not count.
unsigned char HexTextToByte(std::string_view text);

}  // namespace palomer
