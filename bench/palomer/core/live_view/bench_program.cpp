#include "bench_program.h"

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_verdict.h"
#include "frame/app/app.h"
#include "base_services/data_folder.h"
#include "frame/main_window/main_window.h"
#include "support/fixtures.h"
#include "ui/message_box.h"

namespace bench {

void UseOffscreenFullHdScreen(const std::string& file) {
  const char* platform = getenv("QT_QPA_PLATFORM");
  if (platform && std::strcmp(platform, "offscreen") != 0) return;
  std::FILE* f = std::fopen(file.c_str(), "w");
  if (!f) return;
  std::fputs("{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, "
             "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
             f);
  std::fclose(f);
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).c_str(), 1);
}

BenchProgram::BenchProgram() = default;

BenchProgram::~BenchProgram() {
  if (main_) main_->OnClose();
  main_.reset();
  program_.reset();
  if (!dir_.empty()) RemoveScratch(dir_);
}

bool BenchProgram::Open(const std::string& name, int windows) {
  setenv("PALOMER_LANGUAGE", "0", 1);
  QApplication::setQuitOnLastWindowClosed(false);
  palomer::ui::SetMessageBoxHook([](const palomer::ui::MessageRequest&) { return int(palomer::ui::kIdNo); });
  dir_ = palomer::test::ScratchDir(name);
  CBrenvikApp::Folders folders{PALOMER_LANG_DIR, dir_ + "/data/", dir_ + "/config/"};
  if (!palomer::EnterDataFolder(folders.data, nullptr)) return false;
  program_ = std::make_unique<CBrenvikApp>(folders);
  program_->OpenDatabase();
  program_->CurrentUser().AUTH = 0x3FF;
  std::strcpy(program_->CurrentUser().USERNAME, "Admin");
  main_ = std::make_unique<CBrenvikDlg>(*program_);
  main_->LoadLocalPaths();
  main_->OnInitDialog();
  if (windows > 16) main_->OnLayout64();
  else main_->OnLayout16();
  QTest::qWait(200);
  return true;
}

}  // namespace bench
