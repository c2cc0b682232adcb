#include "recording_files/record_folder_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace palomer::recording_files {
namespace {

std::atomic<FolderFileMaker> folder_file_maker{nullptr};

int MakeUnnamedFile(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, removed at once.
    std::string name = (folder.back() == '/' ? folder : folder + "/") + ".record-check-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  return fd;
}

}  // namespace

FolderFileMaker SetFolderFileMaker(FolderFileMaker maker) { return folder_file_maker.exchange(maker); }

std::string RecordFolderProblem(const std::string& folder) {
  if (folder.empty()) return std::strerror(ENOENT);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    // A file where a folder belongs is told as such, not as the folder
    // that could not be made over it.
    const int error = errno;
    return error == ENOTDIR || !ec ? std::strerror(error) : ec.message();
  }
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  const FolderFileMaker maker = folder_file_maker.load();
  const int fd = maker ? maker(folder) : MakeUnnamedFile(folder);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "";
}

}  // namespace palomer::recording_files
