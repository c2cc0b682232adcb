// A tmpfs of a chosen size mounted on a folder for one test, inside the
// private mount namespace the test runs in (tests/support/mountns-run.sh);
// unmounted when the object goes.
#pragma once

#include <cstdint>
#include <string>

namespace palomer::test {

class ScopedTmpfs {
 public:
  ScopedTmpfs() = default;
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  // Mounts a tmpfs of `bytes` on `folder` (made when missing), with
  // `more_options` (such as "nr_inodes=8") added to its options. False with
  // `why` set outside a private mount namespace or when the mount fails.
  bool Mount(const std::string& folder, std::uint64_t bytes, std::string* why,
             const std::string& more_options = std::string());
  // Mounts it again read-only. False with `why` set when that fails.
  bool MakeReadOnly(std::string* why);

 private:
  std::string folder_;
};

// Fills the drive `file` is to lie on with that one file, written until a
// write is refused (on a tmpfs, until it holds no more).
void FillDrive(const std::string& file);

}  // namespace palomer::test
