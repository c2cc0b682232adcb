// The index entries of a recording being written, spooled to the temporary
// index file beside it through a buffer of their own. The spool always
// knows which entries reached the file and which are still only in memory,
// so a drive that fills up loses none of them: what the file could not take
// stays in memory. The file keeps disk space reserved ahead of its entries,
// at least what the finished index list needs: on a drive that is full,
// finishing moves the entries to a memory file and gives that space to the
// finished index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace palomer::recording_files {

class DriveIo;

class AviIndexSpool {
 public:
  static constexpr size_t kEntrySize = 16;
  // Entries held before they are written to the file (64 KiB).
  static constexpr size_t kBufferEntries = 4096;

  AviIndexSpool() = default;
  ~AviIndexSpool() { Close(); }
  AviIndexSpool(const AviIndexSpool&) = delete;
  AviIndexSpool& operator=(const AviIndexSpool&) = delete;

  // Creates (or empties) the index file at `path`. False when it cannot.
  // The index file's writes go through `io` when given (drive_io.h).
  bool Create(const std::string& path, DriveIo* io = nullptr);
  // Closes the files; entries still in memory are dropped.
  void Close();
  // Trades files, entries and drive with `other`.
  void Swap(AviIndexSpool& other) noexcept;

  // Adds one entry. False when the drive has no room to reserve for its
  // part of the finished index, or when the buffer is full and the file
  // takes none of it; the entry is then not kept.
  bool Append(const std::array<uint8_t, kEntrySize>& entry);
  // Writes the entries held in memory to the file; false when some of them
  // could not be written (they stay in memory).
  bool Flush();
  // Entries added.
  uint64_t count() const { return count_; }

  // A file that holds every entry from its start, or -1: the index file
  // once Flush succeeded, the memory file after MoveToMemory.
  int whole_fd() const;
  // Copies every entry into a memory file, which whole_fd() then gives; the
  // index file stays as it is. False when no memory file can be made.
  bool MoveToMemory();
  bool in_memory() const { return memory_ >= 0; }
  // The index file, open while the spool is; -1 when none is.
  int disk_fd() const { return disk_; }
  // Empties the index file, whose space the finished index may then take
  // (only while the entries are held in memory).
  bool ReleaseDiskFile();
  // Writes the entries back into the index file after ReleaseDiskFile, as
  // far as the drive takes them.
  bool RestoreDiskFile();
  // Keeps the first `n` entries only (the files are cut to match).
  bool Truncate(uint64_t n);

 private:
  int disk_ = -1;
  DriveIo* io_ = nullptr;         // the index file's drive; null: its own
  int memory_ = -1;               // the memory file, holding every entry
  uint64_t count_ = 0;
  uint64_t in_file_ = 0;          // entries written to the index file
  std::vector<uint8_t> pending_;  // entries after them, not yet written
  uint64_t reserved_ = 0;         // bytes of disk space the file holds
  bool can_reserve_ = true;       // the file system reserves space
};

}  // namespace palomer::recording_files
