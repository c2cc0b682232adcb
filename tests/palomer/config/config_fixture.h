// What the remote configuration tests share: an operator whose texts are the
// keys themselves, simulated cameras, NVRs and DVRs with sessions made by
// the program's connector, their entries in lists under two projects, and
// a page that counts what the window asks of it.
#pragma once

#include <gtest/gtest.h>

#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/page/dvr_config_page.h"
#include "config/page/ipc_config_page.h"
#include "core/device_tree/device_list_file.h"
#include "dvr_sim.h"
#include "gui/gui_fixture.h"
#include "ipc_sim.h"
#include "live_view/fake_live_view_hosts.h"

class CDevice;
class CDeviceIpcam;
class QAbstractButton;

namespace palomer::test {

// A simulated camera or NVR and a logged-in session of it.
struct CameraUnderTest {
  // Logs in as the simulator's administrator.
  explicit CameraUnderTest(ipcsim::Options options);
  ~CameraUnderTest();
  // Logs in again as `user` (after the test changed the accounts); false on
  // failure.
  bool Connect();
  void Disconnect();
  std::unique_ptr<ipcsim::IpcSim> sim;
  std::string user, password;
  CDeviceIpcam* session = nullptr;
};

struct DvrUnderTest {
  // `change` adjusts the simulator's settings before it starts.
  explicit DvrUnderTest(int login_result = 10, int channels = 4,
                        const std::function<void(dvrsim::DvrSimConfig&)>& change = {});
  ~DvrUnderTest();
  std::unique_ptr<dvrsim::DvrSim> sim;
  CDevice* session = nullptr;
};

// The record the simulated DVR holds for a configuration family (no key).
std::vector<std::uint8_t> StoredRecord(const DvrUnderTest& dvr, const std::string& family);
// Writes `text` over a field of `width` bytes at `at`, zeros after it.
void PutFieldText(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width, const std::string& text);

// The configuration methods the simulated DVR received, in order.
std::vector<std::string> RpcMethods(const DvrUnderTest& dvr);
// The bytes the simulated DVR holds for a method family (key ""), empty
// when it holds none.
std::vector<std::uint8_t> StoredRecord(DvrUnderTest& dvr, const std::string& family);
// A left click in the middle of a button.
void ClickButton(QAbstractButton* button);
// When the copy-to-channels picker opens next, ticks these channels
// (0-based) and applies.
void TickOnNextCopyPicker(std::vector<int> channels);

// An operator who reads the English texts, so a message is checked as the
// operator reads it.
class EnglishOperator : public FakeOperator {
 public:
  using FakeOperator::FakeOperator;
  QString GetLangText(std::string_view key) const override;
};

// A page of class Page made with the operator's texts and the worker, on
// the session (a DVR's or a camera's), at `size`, shown.
template <class Page>
std::unique_ptr<Page> ShownPage(const OperatorContext& op, config::CallWorker& worker, DeviceSession* session,
                                QSize size) {
  auto page = std::make_unique<Page>(config::PageContext{&op, &worker});
  page->resize(size);
  page->SetSession(session);
  page->show();
  return page;
}

// The texts of the message boxes seen.
std::vector<QString> MessageTexts(const MessageRecorder& messages);

// Runs the event loop until `done` holds.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Lists with projects and devices: each device under the project it names.
class ConfigLists {
 public:
  void AddProject(int id, const char* name);
  _devInfo* AddDevice(int id, int project, int kind, const char* name, DeviceSession* session);
  DeviceLists lists;
};

// A page that counts loads and resets and answers its loads as the test says.
template <class Base>
class CountingPage : public Base {
 public:
  CountingPage(const config::PageContext& c, QWidget* parent) : Base(c, parent) {}
  int LoadParams() override {
    ++loads;
    sessions.push_back(this->Session());
    if (!this->Session()) return -1;
    return next_results.empty() ? 0 : Take();
  }
  void ResetRecords() override { ++resets; }
  void UpdateStandard() { ++standard_updates; }
  int loads = 0, resets = 0, standard_updates = 0;
  std::vector<int> next_results;
  std::vector<void*> sessions;

 private:
  int Take() {
    const int r = next_results.front();
    next_results.erase(next_results.begin());
    return r;
  }
};

class CountingDvrPage : public CountingPage<config::CDvrConfigPage> {
 public:
  using CountingPage::CountingPage;
  void UpdateVideoStandard() override { ++standard_updates; }
  void NotifyVideoStandard() { emit configNotify(config::kCfgNotifyVideoStandard, 0); }
};
using CountingIpcPage = CountingPage<config::CIpcConfigPage>;

}  // namespace palomer::test
