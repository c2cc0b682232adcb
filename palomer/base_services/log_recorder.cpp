#include "base_services/log_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "base_services/data_folder.h"
#include "base_services/open_file_limit.h"

namespace palomer {
namespace {

std::string OneLine(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
  return s;
}

}  // namespace

std::string FormatLogLine(const std::tm& t, const std::string& event, const std::string& object,
                          const std::string& user) {
  char stamp[32];
  if (std::strftime(stamp, sizeof(stamp), "%Y%m%d %H:%M:%S", &t) == 0) stamp[0] = '\0';
  // The log has always ended its lines with CR CR LF; readers rely on it.
  std::string line(1, '(');
  line.append(stamp).append(")[").append(OneLine(event)).append("]{").append(OneLine(object)).append("}<");
  line.append(OneLine(user)).append(">\r\r\n");
  return line;
}

// Shared by a recorder and its copies: where its first failure goes and
// whether it went.
struct LogRecorder::FailureReport {
  std::mutex mutex;
  LogFailureSink sink;
  std::string reason;  // of the first failure, until it is told
  bool failed = false;
  bool told = false;
};

LogRecorder::LogRecorder(std::string folder)
    : folder_(folder.empty() ? std::string() : WithSlash(folder)), report_(std::make_shared<FailureReport>()) {}

void LogRecorder::SetFailureSink(LogFailureSink sink) const {
  const std::lock_guard<std::mutex> lock(report_->mutex);
  report_->sink = std::move(sink);
  if (report_->failed && !report_->told && report_->sink) {
    report_->told = true;
    report_->sink(path(), report_->reason);
  }
}

void LogRecorder::Failed(int error) const {
  const std::lock_guard<std::mutex> lock(report_->mutex);
  if (report_->failed) return;
  report_->failed = true;
  report_->reason = ErrorReason(error != 0 ? error : EIO);
  if (report_->sink) {
    report_->told = true;
    report_->sink(path(), report_->reason);
  }
}

bool LogRecorder::Write(std::string event, std::string object, std::string user) const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string line = FormatLogLine(local, event, object, user);
  const int fd = ::open(path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    Failed(errno);
    return false;
  }
  std::size_t done = 0;
  int error = 0;
  while (done < line.size()) {
    const ssize_t w = ::write(fd, line.data() + done, line.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = w < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  // A close can be the first to report that the bytes did not land.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (done == line.size() && error == 0) return true;
  Failed(error);
  return false;
}

int CreateDirectoryLevels(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return MakeFolders(p) ? 1 : 0;
}

}  // namespace palomer
