// The operation log: one line per operator-visible event appended to
// log.txt in the data folder, in the layout the log query window reads:
//   (YYYYmmdd HH:MM:SS)[event]{object}<user> CR CR LF
// Also CreateDirectoryLevels, which makes every folder of a path.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace palomer {

// The log line for a given local time, line end included. Carriage returns
// and line feeds inside the three texts are dropped so a line stays one line.
std::string FormatLogLine(const std::tm& local_time, const std::string& event, const std::string& object,
                          const std::string& user);

// Told of the first line of a run that did not reach log.txt: the file's
// path and the system's reason. Called on the thread that wrote the line.
using LogFailureSink = std::function<void(const std::string& path, const std::string& reason)>;

class LogRecorder {
 public:
  // `folder` holds log.txt (empty: the current folder).
  explicit LogRecorder(std::string folder = std::string());
  virtual ~LogRecorder() = default;

  // Appends one line stamped with the current local time. The file is opened
  // for each line and closed again. False when the line did not reach the
  // file whole (the folder is missing or cannot be written, the drive is
  // full); the first such line of the recorder and its copies is told to
  // the failure sink, none after it.
  bool Write(std::string event, std::string object, std::string user) const;

  // The sink the recorder and every copy of it tell (empty: none). A
  // failure before a sink is given is told to the sink given next.
  void SetFailureSink(LogFailureSink sink) const;

  std::string path() const { return folder_ + "log.txt"; }

 private:
  struct FailureReport;
  void Failed(int error) const;

  std::string folder_;
  std::shared_ptr<FailureReport> report_;
};

// Creates every folder of `path` that does not exist yet, up to its last
// separator ('\' counts as '/'; the text after the last one is ignored).
// A level that cannot be made does not stop the next ones. 1 when every
// level is a folder afterwards (also when nothing had to be made), 0 when
// one is not.
int CreateDirectoryLevels(const std::string& path);

}  // namespace palomer
