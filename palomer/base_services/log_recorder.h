// The operation log: one line per operator-visible event appended to
// log.txt in the data folder, in the layout the log query window reads:
//   (YYYYmmdd HH:MM:SS)[event]{object}<user> CR CR LF
// Also CreateDirectoryLevels, which makes every folder of a path.
#pragma once

#include <ctime>
#include <string>

namespace palomer {

// The log line for a given local time, line end included. Carriage returns
// and line feeds inside the three texts are dropped so a line stays one line.
std::string FormatLogLine(const std::tm& local_time, const std::string& event, const std::string& object,
                          const std::string& user);

class LogRecorder {
 public:
  // `folder` holds log.txt (empty: the current folder).
  explicit LogRecorder(std::string folder = std::string());
  virtual ~LogRecorder() = default;

  // Appends one line stamped with the current local time. The file is opened
  // for each line and closed again. False when the line did not reach the
  // file whole (the folder is missing or cannot be written, the drive is
  // full); the caller decides whether to say so.
  bool Write(std::string event, std::string object, std::string user) const;

  std::string path() const { return folder_ + "log.txt"; }

 private:
  std::string folder_;
};

// Creates every folder of `path` that does not exist yet, up to its last
// separator ('\' counts as '/'; the text after the last one is ignored).
// A level that cannot be made does not stop the next ones. 1 when every
// level is a folder afterwards (also when nothing had to be made), 0 when
// one is not.
int CreateDirectoryLevels(const std::string& path);

}  // namespace palomer
