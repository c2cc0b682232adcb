// What the tests of the alarm, network and picture pages add to the shared
// page test: a device's records, a click on a page's named button and a
// refusal script.
#pragma once

#include <QPushButton>
#include <QTest>
#include <optional>

#include "ipc_page_test_base.h"

namespace palomer::test {

class CameraPageTest : public IpcPageTest {
 protected:
  static std::vector<std::uint8_t> RecordOf(const CameraUnderTest& d, std::uint32_t code, int channel = 0) {
    return d.sim->Record(code, channel).value_or(std::vector<std::uint8_t>{});
  }
  static void Click(QWidget* page, const char* name) {
    auto* button = page->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  static ipcsim::Script Refusal(std::optional<int> channel = {}) {
    ipcsim::Script s;
    s.result = 1;
    s.channel = channel;
    return s;
  }
};

}  // namespace palomer::test
