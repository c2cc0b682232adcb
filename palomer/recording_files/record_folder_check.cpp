#include "recording_files/record_folder_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "recording_files/unnamed_file.h"

namespace palomer::recording_files {

std::string RecordFolderProblem(const std::string& folder, const FolderFileMaker& make_file, int* error) {
  int ignored = 0;
  int& found = error ? *error : ignored;
  found = 0;
  if (folder.empty()) return std::strerror(found = ENOENT);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    // A file where a folder belongs is told as such, not as the folder
    // that could not be made over it.
    found = errno;
    if (found == ENOTDIR || !ec) return std::strerror(found);
    found = ec.value();
    return ec.message();
  }
  if (!S_ISDIR(st.st_mode)) return std::strerror(found = ENOTDIR);
  const int fd = make_file ? make_file(folder) : MakeUnnamedFile(folder);
  if (fd < 0) return std::strerror(found = errno);
  ::close(fd);
  return "";
}

}  // namespace palomer::recording_files
