// The main window's stored state files: list.dat and config.dat read at
// start (a file that does not read whole is kept aside first and the
// operator is told what was recovered; for list.dat the last good copy is
// offered), and list.dat saved keeping its last good copy.
#include <cstdio>
#include <ctime>

#include "core/device_tree/device_list_start.h"
#include "core/local_setup/local_setup_services.h"
#include "core/main_window/main_window.h"
#include "core/users/operator_notice.h"

namespace {

constexpr const char kListFile[] = "list.dat";

}  // namespace

bool CBrenvikDlg::LoadDeviceList() {
  palomer::DeviceListStart start = palomer::OpenDeviceList(kListFile, &lists_, std::time(nullptr));
  if (start.check.whole) return start.check.exists;
  const bool offer = start.last_good_whole;
  const int answer = palomer::TellOperator(*this, this, palomer::DamagedListNotice(start, palomer::TextsOf(*this)),
                                           offer ? palomer::ui::kMbYesNo : palomer::ui::kMbOk);
  if (offer && answer == palomer::ui::kIdYes) lists_ = std::move(start.last_good);
  return true;
}

bool CBrenvikDlg::SaveDeviceList() {
  std::string error;
  const bool ok = palomer::SaveDeviceListKeepingLastGood(kListFile, lists_, &error);
  if (!ok) std::fprintf(stderr, "palomer: list.dat was not saved: %s\n", error.c_str());
  return ok;
}

void CBrenvikDlg::LoadLocalPaths() { local_setup_->LoadLocalPaths(*this, this); }
