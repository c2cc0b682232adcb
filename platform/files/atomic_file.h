// Replacing a file so that a crash at any moment leaves either the old or
// the new content, never a mix: write a temporary file beside it, flush it
// to disk, rename it over the old one, flush the folder.
#pragma once

#include <string>
#include <string_view>

namespace platform::files {

class ReplaceTurn;

enum class ModePolicy {
  kKeepExisting,  // an existing file keeps its permissions; a new one gets `mode`
  kAlways,        // the file always ends with `mode` (files that hold secrets)
};

// A file that already holds `data` (with `mode`, under kAlways) is left as
// it is: nothing is written or flushed. Returns false (and leaves the old
// file as it was) when any step fails; `error`, when given, then says
// which step and why.
//
// With `turn` (one of `path`'s own), the replacement writes the turn's
// temporary file and renames it in its turn: one overtaken by a later
// replacement of the file writes nothing more, leaves its temporary file
// unnamed and returns true, since the file holds newer content.
bool WriteFileAtomically(const std::string& path, std::string_view data, unsigned mode = 0644,
                         ModePolicy policy = ModePolicy::kKeepExisting, std::string* error = nullptr,
                         const ReplaceTurn* turn = nullptr);
// The same, written whatever the file holds: for a name that must become a
// file of its own (one that shares its file with another name).
bool ReplaceFileAtomically(const std::string& path, std::string_view data, unsigned mode = 0644,
                           ModePolicy policy = ModePolicy::kKeepExisting, std::string* error = nullptr,
                           const ReplaceTurn* turn = nullptr);

// Whether the file at `path` holds `data` already, as a replacement of it
// by `data` with `mode` and `policy` would leave it.
bool FileHolds(const std::string& path, std::string_view data, unsigned mode = 0644,
               ModePolicy policy = ModePolicy::kKeepExisting);

// The temporary file a replacement of `path` writes before it renames it.
std::string TemporaryNameOf(const std::string& path);

// Removes the temporary files that replacements of `path` cut short (by a
// crash, a power cut or the end of the process) left beside it, those that
// are regular files; nothing else. True when one was removed. Only for a
// file no replacement is writing now.
bool RemoveLeftTemporary(const std::string& path);

}  // namespace platform::files
