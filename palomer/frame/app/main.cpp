// Palomer: central management of video-surveillance devices.
#include <QApplication>

#include "base_services/open_file_limit.h"
#include "base_services/stop_hard_end.h"
#include "frame/app/app.h"
#include "test_probe/leak_check.h"
#include "test_probe/test_probe.h"
#include "ui/descriptor_reserve.h"
#include "ui/file_dialog_files.h"
#include "ui/image_threads.h"
#include "ui/shared_images.h"
#include "ui/window_reserve.h"

int main(int argc, char** argv) {
  // Every stop, however asked, ends the process within its hard end, past
  // whatever of main and of the program's teardown then still waits.
  palomer::StopHardEnd hard_end;
  int result = 0;
  // Live view, recordings and connections of many devices take many
  // descriptors; a few are kept back so that running out can be told and
  // lent to every window while it opens and runs, the threads Qt draws
  // pictures with and the files a file dialog keeps are started and opened
  // at once and kept, and where descriptors can run out the windows are
  // drawn without taking any.
  palomer::ui::ChooseSharedImages(palomer::RaiseOpenFileLimit());
  {
    QApplication qt(argc, argv);
    palomer::ui::KeepImageThreads();
    palomer::ui::KeepFileDialogFiles();
    palomer::ui::HoldDescriptorReserve();
    palomer::ui::LendReserveToWindows();
    palomer::ReportEveryWindow();
    QApplication::setApplicationName(QStringLiteral("Palomer"));
    QApplication::setQuitOnLastWindowClosed(false);
    CBrenvikApp app;
    result = app.InitInstance();
  }
  palomer::CheckLeaksBeforeLibraryTeardown();
  return result;
}
