// The descriptor reserve lent to every window by the application's one
// watch: with every descriptor taken but the reserve, a file dialog (the
// costliest window to open: its listing thread needs a wake-up as it
// starts, and Qt ends the program when it cannot make one) opens over a
// plain window and over a modal dialog, lists its folder, closes, and the
// reserve is held whole again once the event loop runs.
#include "ui/window_reserve.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "support/descriptors_taken.h"
#include "ui/descriptor_reserve.h"
#include "ui/file_dialog_files.h"
#include "ui/image_threads.h"

namespace palomer::ui {
namespace {

// Exit codes of the child that runs the case.
enum : int { kOpened = 0, kNotTaken = 2, kNotListed = 3, kNotLent = 4, kReserveNotWhole = 5 };

// Closes the file dialog once it has listed the folder's picture.
void CloseOnceListed(const QString& folder) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [poll, folder] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
    if (!model || model->rowCount(model->index(folder)) == 0) return;
    if (!ReserveLentToWindows()) std::_Exit(kNotLent);
    poll->deleteLater();
    dialog->reject();
  });
  poll->start(10);
  QTimer::singleShot(60000, [] { std::_Exit(kNotListed); });
}

// Opens the picture dialog as the map's scene dialog does, over `parent`.
void OpenPictureDialog(QWidget* parent, const QString& folder) {
  CloseOnceListed(folder);
  QFileDialog::getOpenFileName(parent, QString(), folder, QStringLiteral("*.BMP *.bmp"));
}

// As the program starts: the threads and files kept, the reserve held and
// the watch installed; then every other descriptor taken and the dialog
// opened over a plain window or over a modal dialog.
[[noreturn]] void OpenWithEveryDescriptorTakenButTheReserve(bool over_modal) {
  QTemporaryDir folder;
  QFile picture(folder.filePath(QStringLiteral("scene.bmp")));
  if (!picture.open(QIODevice::WriteOnly) || picture.write("BM", 2) != 2) std::_Exit(kNotListed);
  picture.close();
  KeepImageThreads();
  KeepFileDialogFiles();
  HoldDescriptorReserve();
  LendReserveToWindows();
  test::DescriptorsTaken taken;
  if (!taken.taken() || ReservedDescriptors() != kReservedDescriptors) std::_Exit(kNotTaken);
  if (over_modal) {
    QDialog host;
    QTimer::singleShot(0, &host, [&] {
      OpenPictureDialog(&host, folder.path());
      host.reject();
    });
    host.exec();
  } else {
    QWidget host;
    host.show();
    OpenPictureDialog(&host, folder.path());
  }
  // Held again when the event loop runs after the last window closed.
  QTimer::singleShot(0, [] { QApplication::exit(); });
  QApplication::exec();
  if (ReserveLentToWindows() || ReservedDescriptors() != kReservedDescriptors) std::_Exit(kReserveNotWhole);
  std::_Exit(kOpened);
}

class WindowReserve : public ::testing::TestWithParam<bool> {};

TEST_P(WindowReserve, AFileDialogOpensWithEveryDescriptorTakenButTheReserve) {
  // A child of its own that starts afresh (no file dialog has run in it).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(OpenWithEveryDescriptorTakenButTheReserve(GetParam()), ::testing::ExitedWithCode(kOpened), "");
}

INSTANTIATE_TEST_SUITE_P(Openers, WindowReserve, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "over_a_modal_dialog" : "over_a_window"); });

}  // namespace
}  // namespace palomer::ui
