// Steps of an operator in the device manager, shared by its tests: names
// typed into the next name dialog, a device typed into the next add-device
// dialog, a project with an area, and a simulated DVR added by address.
#pragma once

#include <QString>
#include <string>

class CDlgDeviceMana;
class QTreeWidgetItem;
namespace dvrsim {
class DvrSim;
}

namespace palomer::test {

// Answers the next name dialog with `name`.
void NextName(const QString& name);

// Types a device into the next add-device dialog and confirms it.
void NextTypedDevice(const std::string& name, const std::string& address, int media_port, int command_port,
                     const std::string& user, const std::string& password);

// A project "Site" with an area "Hall" made through the dialogs; the area
// is selected and returned.
QTreeWidgetItem* ProjectAndArea(CDlgDeviceMana& m);

// The simulated DVR typed in by address (127.0.0.1, user "admin") below the
// selected area; the device's new item, or null.
QTreeWidgetItem* AddDvr(CDlgDeviceMana& m, const dvrsim::DvrSim& sim, const std::string& name,
                        const std::string& password = "admin");

}  // namespace palomer::test
