#include "device_manager_steps.h"

#include <QLineEdit>
#include <QTreeWidgetItem>

#include "core/device_manager/device_add_dialog.h"
#include "core/device_manager/device_manager_dialog.h"
#include "core/device_manager/dialog_fields.h"
#include "core/device_manager/name_dialogs.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "dialog_helpers.h"
#include "dvr_sim.h"

namespace palomer::test {

void NextName(const QString& name) {
  OnModal([](QWidget* w) { return dynamic_cast<NameDialogBase*>(w) != nullptr; },
          [name](QWidget* w) {
            auto* d = dynamic_cast<NameDialogBase*>(w);
            d->NameEdit()->setText(name);
            d->OnOK();
          });
}

void NextTypedDevice(const std::string& name, const std::string& address, int media_port, int command_port,
                     const std::string& user, const std::string& password) {
  OnModalOf<CDlgDeviceAdd>([=](CDlgDeviceAdd* d) {
    auto text = [d](int id, const std::string& value) {
      static_cast<QLineEdit*>(d->Control(id))->setText(QString::fromStdString(value));
    };
    text(CDlgDeviceAdd::kNameEdit, name);
    text(CDlgDeviceAdd::kAddressEdit, address);
    text(CDlgDeviceAdd::kMediaPortEdit, std::to_string(media_port));
    text(CDlgDeviceAdd::kCommandPortEdit, std::to_string(command_port));
    text(CDlgDeviceAdd::kUserEdit, user);
    text(CDlgDeviceAdd::kPasswordEdit, password);
    d->OnOK();
    // A device that could not be added leaves the dialog open: the operator gives up.
    if (d->isVisible()) d->OnCancelButton();
  });
}

QTreeWidgetItem* ProjectAndArea(CDlgDeviceMana& m) {
  NextName("Site");
  m.OnCommand(CDlgDeviceMana::kCmdAddProject);
  QTreeWidgetItem* project = m.Tree()->topLevelItem(0);
  if (!project) return nullptr;
  m.Tree()->setCurrentItem(project);
  NextName("Hall");
  m.OnCommand(CDlgDeviceMana::kCmdAddArea);
  QTreeWidgetItem* area = project->child(0);
  m.Tree()->setCurrentItem(area);
  return area;
}

QTreeWidgetItem* AddDvr(CDlgDeviceMana& m, const dvrsim::DvrSim& sim, const std::string& name,
                        const std::string& password) {
  NextTypedDevice(name, "127.0.0.1", sim.port(), sim.rpc_port(), "admin", password);
  m.OnCommand(CDlgDeviceMana::kCmdAddDevice);
  QTreeWidgetItem* area = m.Tree()->currentItem();
  return area ? area->child(area->childCount() - 1) : nullptr;
}

}  // namespace palomer::test
