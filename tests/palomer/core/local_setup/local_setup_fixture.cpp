/*
 * Intercepts message boxes while a BoxLog lives, gives each test its own operator over a scratch
 * data folder, and saves pictures of widgets, failing the test when one can't be written.
 */
#include "local_setup_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QWidget>
#include <cstdlib>

#include "support/fixtures.h"

namespace palomer::test {

BoxLog::BoxLog() {
  ui::SetMessageBoxHook([this](const ui::MessageRequest& r) {
    seen.push_back(r);
    if (!answers.empty()) {
      const int a = answers.front();
      answers.pop_front();
      return a;
    }
    return static_cast<int>(r.buttons == ui::kMbYesNo ? ui::kIdYes : ui::kIdOk);
  });
}

// The hook holds this object's address, so it must go before the object does, or the next box
// would be recorded in a destroyed log.
BoxLog::~BoxLog() { ui::SetMessageBoxHook(nullptr); }

std::vector<QString> BoxLog::Texts() const {
  std::vector<QString> out;
  for (const auto& r : seen) out.push_back(r.text);
  return out;
}

void LocalSetupTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Ends in a slash because tests append file names directly.
  data_ = ScratchDir(std::string(info->test_suite_name()) + "_" + info->name()) + "/";
  op_ = std::make_unique<FakeOperator>("Admin", 0x3FF, data_);
}

void KeepPicture(QWidget& w, const QString& name) {
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  const QString path = QString::fromLocal8Bit(dir ? dir : "screenshots") + QStringLiteral("/local_setup/") + name +
                       QStringLiteral(".png");
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!w.grab().toImage().save(path)) ADD_FAILURE() << "cannot write " << path.toStdString();
}

}  // namespace palomer::test
