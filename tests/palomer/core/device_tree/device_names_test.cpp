#include "core/device_tree/device_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "devices/device_paths.h"
#include "support/local_time.h"

namespace palomer {
namespace {

// Two devices behind one address never share a record folder: each adds its
// media port; a device alone at its address keeps the plain address.
TEST(DeviceNames, FolderAddressCarriesThePortWhenTheAddressIsShared) {
  struct Entry {
    const char* address;
    std::uint16_t port;
    std::int32_t kind = kDeviceKindDvr;
  };
  struct Case {
    const char* name;
    std::vector<Entry> devices;
    std::vector<const char*> folders;  // one per device
  } cases[] = {
      {"one device", {{"127.0.0.1", 9000}}, {"127.0.0.1"}},
      {"two addresses", {{"10.0.0.1", 9000}, {"10.0.0.2", 9000}}, {"10.0.0.1", "10.0.0.2"}},
      {"one address, two ports", {{"127.0.0.1", 9000}, {"127.0.0.1", 9100}}, {"127.0.0.1_9000", "127.0.0.1_9100"}},
      {"a camera: its command port", {{"127.0.0.1", 9000}, {"127.0.0.1", 8100, kDeviceKindCamera}},
       {"127.0.0.1_9000", "127.0.0.1_8100"}},
      {"host names differ in case only", {{"Dvr.Example", 9000}, {"dvr.example", 9100}, {"other", 9000}},
       {"Dvr.Example_9000", "dvr.example_9100", "other"}},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<_devInfo>> devices;
    for (const Entry& e : c.devices) {
      auto d = std::make_unique<_devInfo>();
      std::snprintf(d->address, sizeof d->address, "%s", e.address);
      d->kind = e.kind;
      (e.kind == kDeviceKindCamera ? d->command_port : d->media_port) = e.port;
      devices.push_back(std::move(d));
    }
    for (std::size_t i = 0; i < devices.size(); ++i)
      EXPECT_EQ(FolderAddressIn(devices, *devices[i]), c.folders[i]) << c.name << " " << i;
  }
  EXPECT_EQ(palomer::devices::RecordFolder("/rec/", "127.0.0.1_9100", test::DateTime(2020, 1, 1, 0, 0, 0), 2),
            "/rec/IP_127.0.0.1_9100/202001/ch03/");
  // Messages and log lines name the device with the same port.
  _devInfo camera;
  camera.kind = kDeviceKindCamera;
  std::snprintf(camera.name, sizeof camera.name, "Cam");
  std::snprintf(camera.address, sizeof camera.address, "127.0.0.1");
  camera.media_port = 0;
  camera.command_port = 8100;
  EXPECT_EQ(DeviceNameAndAddress(camera), "Cam (127.0.0.1:8100)");
}

}  // namespace
}  // namespace palomer
