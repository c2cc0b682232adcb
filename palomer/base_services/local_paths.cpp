/*
 * Turns the path settings into a fixed little-endian block and back, and repairs what a stored
 * block gets wrong. Decoding accepts bytes of any length and checks nothing; the storable tests
 * judge the values separately, so loading can keep good fields from a block that fails as a whole.
 * Loading runs decoding, per-field checks, defaults and folder creation in that order, since the
 * folders are made from the completed paths. Saving encodes the struct without checking it first.
 */
#include "base_services/local_paths.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "base_services/data_folder.h"
#include "base_services/le_bytes.h"
#include "base_services/log_recorder.h"
#include "ini/text_codec.h"

namespace palomer {

// Each array must fill the gap to the next offset exactly, as 264 - 4 = 260, since PutText and
// GetText copy the whole array at these fixed offsets.
static_assert(sizeof(LocalPathConfig::record) == 264 - 4 && sizeof(LocalPathConfig::capture) == 524 - 264);
static_assert(sizeof(LocalPathConfig::download) == 784 - 524 && kLocalPathConfigSize == 784 + 4);

std::string EncodeLocalPaths(const LocalPathConfig& c) {
  std::string out(kLocalPathConfigSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(p, c.reserved0, 4);
  le::PutText(p + 4, c.record);
  le::PutText(p + 264, c.capture);
  le::PutText(p + 524, c.download);
  le::PutS32(p + 784, c.reserved_gb);
  return out;
}

LocalPathConfig DecodeLocalPaths(std::string_view bytes) {
  unsigned char block[kLocalPathConfigSize] = {};
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(block, bytes.data(), std::min(bytes.size(), kLocalPathConfigSize));
  LocalPathConfig c;
  std::memcpy(c.reserved0, block, 4);
  le::GetText(block + 4, c.record);
  le::GetText(block + 264, c.capture);
  le::GetText(block + 524, c.download);
  c.reserved_gb = le::GetS32(block + 784);
  return c;
}

namespace {

// The three folder fields: where each lies in the block, its member and
// its default below the data folder.
struct FolderField {
  std::size_t at;
  char (LocalPathConfig::*field)[260];
  const char* fallback;
};
constexpr FolderField kFolders[] = {
    {4, &LocalPathConfig::record, "record/"},
    {264, &LocalPathConfig::capture, "capture/"},
    {524, &LocalPathConfig::download, "download/"},
};

// A control character: C0, DEL, or C1 (U+0080..U+009F, "\xC2\x80".."\xC2\x9F").
bool HasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // Continuation bytes start at 0x80 and IsStorableFolder has checked the UTF-8 first, so an
    // upper bound is enough: C2 85 is a control character, C2 A0 (no-break space) is not.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

}  // namespace

bool IsStorableFolder(std::string_view folder) {
  return folder.empty() ||
         (folder.front() == '/' && platform::ini::IsValidUtf8(folder) && !HasControlCharacter(folder));
}

bool IsStorableReserve(std::int32_t gb) { return gb >= 0 && gb <= kMaxReservedGb; }

namespace {

// Whether folder field `f` of a 788-byte block ends inside the field and
// holds a folder the block may hold.
bool FolderReads(std::string_view block, const FolderField& f) {
  const std::string_view field = block.substr(f.at, sizeof(LocalPathConfig::record));
  const auto end = field.find('\0');
  return end != std::string_view::npos && IsStorableFolder(field.substr(0, end));
}

}  // namespace

bool LocalPathsReadWhole(std::string_view bytes) {
  if (bytes.size() != kLocalPathConfigSize) return false;
  for (const FolderField& f : kFolders)
    if (!FolderReads(bytes, f)) return false;
  return IsStorableReserve(le::GetS32(reinterpret_cast<const unsigned char*>(bytes.data()) + 784));
}

LocalPathConfig LoadLocalPaths(StateFileRegistry& files, const std::string& path, const std::string& data_folder,
                               StateFileCheck* check) {
  LocalPathConfig c;
  bool folder_fits[3] = {true, true, true};
  const StateFileCheck read = files.Read(
      path,
      [&c, &folder_fits](std::string_view bytes) {
        c = DecodeLocalPaths(bytes);
        // The block as read: a shorter file's missing bytes are zero.
        std::string block(bytes.substr(0, kLocalPathConfigSize));
        block.resize(kLocalPathConfigSize, '\0');
        // Tested on the raw bytes because GetText has already forced a zero into the last byte of
        // each decoded field, which hides a folder that ran through all 260 bytes.
        for (std::size_t i = 0; i < 3; ++i) folder_fits[i] = FolderReads(block, kFolders[i]);
        return LocalPathsReadWhole(bytes);
      },
      std::time(nullptr));
  if (check) *check = read;
  // What is wrong takes its default; the rest is kept.
  const std::string base = WithSlash(data_folder);
  for (std::size_t i = 0; i < 3; ++i) {
    char(&field)[260] = c.*kFolders[i].field;
    // If the reader above never ran, the fields are still empty and take their defaults here too.
    if (!folder_fits[i] || field[0] == '\0') le::SetText(field, base + kFolders[i].fallback);
  }
  // A stored 0, -5 or 20000 becomes 10 here; 500 stays.
  if (c.reserved_gb == 0 || !IsStorableReserve(c.reserved_gb)) c.reserved_gb = kDefaultReservedGb;
  CreateDirectoryLevels(c.record);
  CreateDirectoryLevels(c.capture);
  CreateDirectoryLevels(c.download);
  return c;
}

bool SaveLocalPaths(StateFileRegistry& files, const std::string& path, const LocalPathConfig& c,
                    std::string* error, const platform::files::ReplaceTurn* turn) {
  return files.SaveKeepingLastGood(path, EncodeLocalPaths(c), 0644, platform::files::ModePolicy::kKeepExisting,
                                   LocalPathsReadWhole, error, turn);
}

}  // namespace palomer
