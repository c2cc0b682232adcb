/*
 * Builds a device list in memory and hands it to SaveDeviceList, whose result it returns, and
 * separately grabs a widget into a PNG file, with no state shared between the two.
 */
#include "screens_fixture.h"

#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base_services/le_bytes.h"
#include "core/device_tree/device_list_file.h"

namespace palomer::test {

bool WriteCameraAndNvrList(std::uint16_t camera_port, std::uint16_t nvr_port, const std::string& user) {
  DeviceLists lists;
  auto area = std::make_unique<_GroupInfo>();
  le::SetText(area->name, "Site");
  lists.areas.push_back(std::move(area));
  // Both entries get the camera kind; the NVR differs only in id, name, port and channel count.
  const auto add = [&](int id, const char* name, std::uint16_t port, int channels) {
    auto d = std::make_unique<_devInfo>();
    d->kind = kDeviceKindCamera;
    d->id = id;
    le::SetText(d->address, "127.0.0.1");
    le::SetText(d->name, name);
    le::SetText(d->display, std::string(name) + "(127.0.0.1)");
    d->command_port = port;
    d->user = user;
    d->password = "admin";
    d->channel_count = static_cast<std::uint8_t>(channels);
    lists.devices.push_back(std::move(d));
  };
  add(kScreensCameraId, "Camera", camera_port, 1);
  add(kScreensNvrId, "NVR", nvr_port, 4);
  for (auto& w : lists.windows) w.channel_id = -1;
  return SaveDeviceList("list.dat", lists);
}

bool SaveShot(QWidget* w, const std::string& folder, const std::string& name) {
  const char* dir = std::getenv("PALOMER_SCREENSHOT_DIR");
  // With the variable unset, folder "sms" and name "a" give ./sms/a.png.
  const std::string out = std::string(dir ? dir : ".") + "/" + folder;
  // QPixmap::save does not create missing folders, so they are made first.
  std::filesystem::create_directories(out);
  QTest::qWait(150);
  return w->grab().save(QString::fromStdString(out + "/" + name + ".png"));
}

}  // namespace palomer::test
