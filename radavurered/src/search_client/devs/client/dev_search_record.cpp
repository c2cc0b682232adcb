/*
 * Turns a device's description text into the fixed-width record handed to the application. The
 * description is cut into lines, each key is looked up in a table of offsets and widths, and the
 * value is copied into the record at that place. The camera count is parsed separately from its
 * own text. The functions keep no state between calls.
 */
#include "devs/client/dev_search_record.h"

#include <cstring>
#include <string>

#include "ini/text_codec.h"

namespace devs {
namespace {

// The highest count accepted; 129 reads as 0 and is not lowered to 128.
constexpr std::int32_t kMaxCameraCount = 128;

struct KeyField {
  std::string_view key;
  std::size_t offset;
  std::size_t width;  // including the terminating NUL
};

// CopyField writes the full width at each offset, so a width must not exceed the size of its field
// or the next one is overwritten.
constexpr KeyField kKeys[] = {
    {"IP", offsetof(DevSearchDeviceRecord, ip), 16},
    {"MASK", offsetof(DevSearchDeviceRecord, mask), 16},
    {"MAC", offsetof(DevSearchDeviceRecord, mac), 18},
    {"Gateway", offsetof(DevSearchDeviceRecord, gateway), 16},
    {"Device-ID", offsetof(DevSearchDeviceRecord, device_id), 33},
    {"Device-Model", offsetof(DevSearchDeviceRecord, model), 41},
    {"Software-Version", offsetof(DevSearchDeviceRecord, software_version), 33},
    {"Device-Name", offsetof(DevSearchDeviceRecord, device_name), 41},
    {"Http-Port", offsetof(DevSearchDeviceRecord, http_port), 17},  // 16 characters in an 18-byte field
};

// Copies `value` into a field of `width` bytes, cut to width - 1 bytes and
// zero-filled behind.
void CopyField(std::string_view value, char* field, std::size_t width) {
  std::size_t n = value.size();
  if (n > width - 1) {
    // With width 16 a 20-byte value keeps at most 15 bytes. Valid UTF-8 is cut between characters,
    // so it may keep fewer; other bytes are cut at exactly width - 1.
    n = platform::ini::IsValidUtf8(value) ? platform::ini::Utf8CutLength(value, width - 1) : width - 1;
  }
  // Clearing the whole field also removes the tail of a longer value that an earlier line with the
  // same key left.
  std::memset(field, 0, width);
  std::memcpy(field, value.data(), n);
}

// Calls fn for every line of text cut at CR LF, empty lines included.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
  while (!text.empty()) {
    const auto end = text.find("\r\n");
    fn(text.substr(0, end));
    // The last line may lack its CR LF. When it has one, the text is empty after the cut and the
    // loop ends without an extra empty line.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
}

}  // namespace

void FillDeviceRecord(std::string_view description, std::optional<std::string_view> camera_text,
                      DevSearchDeviceRecord* record) {
  std::memset(record, 0, sizeof *record);
  auto* base = reinterpret_cast<char*>(record);
  ForEachLine(description, [base](std::string_view line) {
    // The first "=" splits the line, so "Device-Name=a=b" stores "a=b".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = line.substr(0, eq);
    for (const auto& k : kKeys) {
      if (k.key == key) {
        CopyField(line.substr(eq + 1), base + k.offset, k.width);
        return;
      }
    }
  });
  record->camera_count = ReadCameraCount(camera_text);
}

std::int32_t ReadCameraCount(std::optional<std::string_view> text) {
  if (!text) return 0;
  std::string_view t = *text;
  const auto nul = t.find('\0');
  if (nul != std::string_view::npos) t = t.substr(0, nul);
  const auto at = t.find("cam-count=");
  if (at == std::string_view::npos) return 0;
  // 10 is the length of "cam-count=".
  t.remove_prefix(at + 10);
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  std::int64_t value = 0;
  bool digits = false;
  while (!t.empty() && t.front() >= '0' && t.front() <= '9') {
    digits = true;
    value = value * 10 + (t.front() - '0');
    // The value is at most 128 before each step, so it never exceeds 128 * 10 + 9 = 1289.
    if (value > kMaxCameraCount) return 0;  // also stops before any overflow
    t.remove_prefix(1);
  }
  if (!digits || negative) return 0;
  return static_cast<std::int32_t>(value);
}

bool HasDescriptionLine(std::string_view description) {
  bool any = false;
  ForEachLine(description, [&any](std::string_view line) { any = any || !line.empty(); });
  return any;
}

}  // namespace devs
