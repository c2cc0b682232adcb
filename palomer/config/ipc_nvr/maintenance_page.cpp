/*
 * Offers two device commands, restart and factory defaults, on a page whose size, button positions
 * and key handling come from a Layout given by the derived class. Both buttons end in Send, which
 * asks, sends the code and reports the result. LoadParams has to take the login handle first, or
 * the buttons do nothing.
 */
#include "config/ipc_nvr/maintenance_page.h"

#include <QPushButton>

#include "ui/message_box.h"

namespace palomer::config {
namespace {
constexpr int kButtonWidthDlu = 80;
constexpr int kButtonHeightDlu = 16;
}  // namespace

MaintenancePage::MaintenancePage(const PageContext& context, QWidget* parent, const Layout& layout)
    : CIpcConfigPage(context, parent),
      restart_(AddButton("IDS_REBOOT",
                         QRect(layout.restart_dlu, QSize(kButtonWidthDlu, kButtonHeightDlu)))),
      defaults_(AddButton("IDS_FAC_DEFAULT",
                          QRect(layout.defaults_dlu, QSize(kButtonWidthDlu, kButtonHeightDlu)))) {
  resize(Dlu(0, 0, layout.width_dlu, layout.height_dlu).size());
  SetSwallowKeys(layout.swallow_keys);
  restart_->setObjectName(QStringLiteral("restart"));
  defaults_->setObjectName(QStringLiteral("defaults"));
  connect(restart_, &QPushButton::clicked, this, [this] { Restart(); });
  connect(defaults_, &QPushButton::clicked, this, [this] { FactoryDefaults(); });
}

int MaintenancePage::LoadParams() { return TakeLoginHandle() ? 0 : -1; }

void MaintenancePage::Restart() {
  Send(records::ipc::kReboot, "IDS_MSGREBOOTCONFIRM", "IDS_IPC_REBOOTSUCESS");
}

void MaintenancePage::FactoryDefaults() {
  Send(records::ipc::kFactoryDefaults, "IDS_MSGDEFAULTCONFIRM", "IDS_IPC_DEFAULTSUCESS");
}

// Session and handle are tested before the question, so without them the user sees neither
// question nor message.
void MaintenancePage::Send(std::uint32_t code, const char* question_key, const char* success_key) {
  if (!HasSession() || !LoginHandle()) return;
  const int answer = palomer::ui::MessageBox(this, Text(question_key), Text("IDS_CONFIRM"), palomer::ui::kMbYesNo,
                                             palomer::ui::kIconQuestion);
  // Any answer other than Yes, not just No, ends here without sending.
  if (answer != palomer::ui::kIdYes) return;
  Message(SendCommand(code) == 0 ? success_key : "IDS_MSGSAVEFAILED");
}

// The values are width, height, restart position, defaults position and key swallowing, which is
// off here and on for the page below.
CDlgIpcInit::CDlgIpcInit(const PageContext& context, QWidget* parent)
    : MaintenancePage(context, parent, {405, 287, QPoint(119, 20), QPoint(119, 48), false}) {}

CDlgMaintanceNVR::CDlgMaintanceNVR(const PageContext& context, QWidget* parent)
    : MaintenancePage(context, parent, {384, 233, QPoint(127, 65), QPoint(127, 100), true}) {}

}  // namespace palomer::config
