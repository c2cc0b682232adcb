#include "tree_fixture.h"

#include <cstdio>
#include <string>

#include "base_services/le_bytes.h"

namespace palomer::test {
namespace {

void AddArea(DeviceLists* lists, std::int32_t id, const char* name, std::int32_t parent) {
  auto a = std::make_unique<_GroupInfo>();
  a->id = id;
  le::SetText(a->name, name);
  a->has_parent = parent >= 0 ? 1 : 0;
  a->parent_id = parent >= 0 ? parent : 0;
  lists->areas.push_back(std::move(a));
}

void AddDevice(DeviceLists* lists, std::int32_t id, std::int32_t kind, const std::string& name, std::int32_t area,
               int channels) {
  auto d = std::make_unique<_devInfo>();
  d->id = id;
  d->kind = kind;
  d->area_id = area;
  le::SetText(d->address, "127.0.0.1");
  le::SetText(d->name, name);
  // Device text fields are bytes: the display text is stored as it is.
  const std::string display = name + "(127.0.0.1)";
  std::snprintf(d->display, sizeof(d->display), "%s", display.c_str());
  d->user = "admin";
  d->password = "secret";
  d->channel_count = static_cast<std::uint8_t>(channels);
  for (int c = 0; c < channels; ++c) {
    auto ch = std::make_unique<_ChnlInfo>();
    ch->id = id * 10 + c;
    ch->device_id = id;
    ch->channel = static_cast<std::uint8_t>(c);
    char text[64];
    std::snprintf(text, sizeof(text), "%s_Ch%02d", display.c_str(), c + 1);
    std::snprintf(ch->name, sizeof(ch->name), "%s", text);
    lists->channels.push_back(std::move(ch));
  }
  lists->devices.push_back(std::move(d));
}

}  // namespace

void TreeFixtureLists(DeviceLists* lists) {
  AddArea(lists, 1, "Head office", -1);
  AddArea(lists, 2, "East wing", 1);
  AddArea(lists, 3, "West wing", 1);
  AddArea(lists, 4, "Branch", -1);
  AddArea(lists, 5, "Basement", 2);
  AddDevice(lists, 10, kDeviceKindDvr, "Gate", 2, 4);
  AddDevice(lists, 11, kDeviceKindCamera, "Lobby", 1, 1);
  AddDevice(lists, 12, kDeviceKindDvr, "Yard", 5, 1);
  AddDevice(lists, 13, kDeviceKindDvr, "Dock", 4, 1);
  AddDevice(lists, 14, kDeviceKindDvr, "\xB2\xD6\xBF\xE2", 3, 1);  // GBK bytes
  AddDevice(lists, 15, kDeviceKindDvr, "Shed", 4, 1);
  lists->counters.area = 5;
  lists->counters.device = 15;
  lists->counters.channel = 150;
  lists->TieChannelsToDevices();
}

}  // namespace palomer::test
