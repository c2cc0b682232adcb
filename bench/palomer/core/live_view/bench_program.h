// The program as the live-view benchmarks run it: the application object
// with a scratch data folder, the administrator logged in, and the main
// window shown in a grid layout, on the running QApplication. Message boxes
// answer "No" at once.
#pragma once

#include <memory>
#include <string>

class CBrenvikApp;
class CBrenvikDlg;

namespace bench {

// Unless QT_QPA_PLATFORM names another platform: the offscreen platform with
// one 1920 x 1080 screen (its own default screen is smaller than the main
// window needs, and the window would minimise itself and show nothing). The
// screen's description is written to `file`.
void UseOffscreenFullHdScreen(const std::string& file);

class BenchProgram {
 public:
  BenchProgram();
  ~BenchProgram();
  BenchProgram(const BenchProgram&) = delete;
  BenchProgram& operator=(const BenchProgram&) = delete;

  // Opens the program with `windows` (16 or 64) live-view windows shown;
  // false when its data folder cannot be made.
  bool Open(const std::string& name, int windows);
  CBrenvikDlg& main() { return *main_; }

 private:
  std::string dir_;
  std::unique_ptr<CBrenvikApp> program_;
  std::unique_ptr<CBrenvikDlg> main_;
};

}  // namespace bench
