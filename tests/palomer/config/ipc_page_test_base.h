// What the tests of the camera and NVR settings pages share: pages made
// with a call worker and an operator whose texts are the keys, list picks as
// the operator makes them, and the simulator's commands of one code.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <cstdint>
#include <memory>
#include <vector>

#include "config/page/call_worker.h"
#include "config_fixture.h"
#include "devices/camera_session.h"

namespace palomer::test {

class IpcPageTest : public ::testing::Test {
 protected:
  template <class Page>
  std::unique_ptr<Page> Make(CameraUnderTest& device) {
    auto page = std::make_unique<Page>(config::PageContext{&op_, &worker_});
    page->SetSession(device.session);
    return page;
  }
  static std::vector<ipcsim::CommandLog> CommandsOf(const CameraUnderTest& d, std::uint32_t code) {
    std::vector<ipcsim::CommandLog> out;
    for (const auto& c : d.sim->Commands())
      if (c.request.code == code) out.push_back(c);
    return out;
  }
  // The operator picks item `index` of a list.
  static void Pick(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  std::vector<QString> Messages() const { return MessageTexts(messages_); }
  // A refusal of every command of `code` (on `channel` only when given).
  static void Refuse(CameraUnderTest& d, std::uint32_t code, std::optional<int> channel = {}) {
    ipcsim::Script s;
    s.result = 1;
    s.channel = channel;
    d.sim->SetScript(code, s);
  }

  FakeOperator op_{"Admin", 0x3FF, "/tmp/"};
  MessageRecorder messages_;
  config::CallWorker worker_;
};

inline std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(b.at(at + 2)) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
inline void PutU32At(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace palomer::test
