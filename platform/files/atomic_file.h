// Replacing a file so that a crash at any moment leaves either the old or
// the new content, never a mix: write a temporary file beside it, flush it
// to disk, rename it over the old one, flush the folder.
#pragma once

#include <string>
#include <string_view>

namespace platform::files {

enum class ModePolicy {
  kKeepExisting,  // an existing file keeps its permissions; a new one gets `mode`
  kAlways,        // the file always ends with `mode` (files that hold secrets)
};

// A file that already holds `data` (with `mode`, under kAlways) is left as
// it is: nothing is written or flushed. Returns false (and leaves the old
// file as it was) when any step fails; `error`, when given, then says
// which step and why.
bool WriteFileAtomically(const std::string& path, std::string_view data, unsigned mode = 0644,
                         ModePolicy policy = ModePolicy::kKeepExisting, std::string* error = nullptr);
// The same, written whatever the file holds: for a name that must become a
// file of its own (one that shares its file with another name).
bool ReplaceFileAtomically(const std::string& path, std::string_view data, unsigned mode = 0644,
                           ModePolicy policy = ModePolicy::kKeepExisting, std::string* error = nullptr);

// Whether the file at `path` holds `data` already, as a replacement of it
// by `data` with `mode` and `policy` would leave it.
bool FileHolds(const std::string& path, std::string_view data, unsigned mode = 0644,
               ModePolicy policy = ModePolicy::kKeepExisting);

// The temporary file a replacement of `path` writes before it renames it.
std::string TemporaryNameOf(const std::string& path);

// Removes the temporary file that a replacement of `path` cut short (by a
// crash or a power cut) left beside it, when it is a regular file; nothing
// else. True when one was removed. Only for a file no replacement is
// writing now.
bool RemoveLeftTemporary(const std::string& path);

}  // namespace platform::files
