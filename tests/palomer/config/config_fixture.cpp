/*
 * Runs simulated cameras and DVRs on the local machine, logs in to them through the program's own
 * connector, and gives tests helpers to inspect what a simulator holds and to drive dialogs. Each
 * fixture starts its simulator first, because the login needs the port it listens on, and drops
 * the session before stopping it. A failed start or login is recorded as a test failure but does
 * not end the constructor, so `session` can be null afterwards.
 */
#include "config_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "config/dvr/dlg_copy_channel_to.h"
#include "base_services/le_bytes.h"
#include "devices/camera_session.h"
#include "devices/device_connection.h"
#include "devices/dvr_session.h"

namespace palomer::test {

CameraUnderTest::CameraUnderTest(ipcsim::Options options)
    : sim(std::make_unique<ipcsim::IpcSim>(options)), user(options.admin_user), password(options.admin_password) {
  EXPECT_TRUE(sim->Start());
  EXPECT_TRUE(Connect());
}

CameraUnderTest::~CameraUnderTest() {
  Disconnect();
  sim->Stop();
}

bool CameraUnderTest::Connect() {
  // Ends the earlier login first, so calling this again neither leaks the old session nor leaves
  // its handle logged in.
  Disconnect();
  palomer::devices::DeviceConnector connector(nullptr);
  session = connector.LoginCamera("127.0.0.1", sim->port(), user.c_str(), password.c_str());
  return session != nullptr;
}

void CameraUnderTest::Disconnect() {
  if (!session) return;
  // The handle is read while the session still exists, since the logout comes after the delete.
  JW_NET_LOGIN login = session->GetLoginHandle();
  delete session;
  session = nullptr;
  JW_NET_Logout(login);
}

DvrUnderTest::DvrUnderTest(int login_result, int channels,
                           const std::function<void(dvrsim::DvrSimConfig&)>& change) {
  dvrsim::DvrSimConfig config;
  config.channels = channels;
  config.login_result = login_result;
  config.log_streams = false;
  // Runs after the arguments are applied, so it can override them, and before the simulator is
  // built from `config`.
  if (change) change(config);
  sim = std::make_unique<dvrsim::DvrSim>(config);
  EXPECT_TRUE(sim->Start());
  palomer::devices::DeviceConnector connector(nullptr);
  session = connector.OpenDvrDevice("127.0.0.1", sim->port(), "admin", "admin", sim->rpc_port());
  EXPECT_NE(session, nullptr);
}

DvrUnderTest::~DvrUnderTest() {
  delete session;
  sim->Stop();
}

std::vector<std::uint8_t> StoredRecord(const DvrUnderTest& dvr, const std::string& family) {
  auto e = dvr.sim->mctp().Stored(family);
  return e ? e->bytes : std::vector<std::uint8_t>{};
}

void PutFieldText(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width, const std::string& text) {
  // A field or text that does not fit leaves the bytes untouched. With `at` 4 and `width` 8 the
  // record needs at least 12 bytes, and a text of exactly 8 fills the field with no zero after it.
  if (at + width > bytes.size() || text.size() > width) return;
  std::fill(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + width), 0);
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<long>(at));
}

std::vector<std::string> RpcMethods(const DvrUnderTest& dvr) {
  std::vector<std::string> out;
  for (const auto& r : dvr.sim->mctp().Requests()) out.push_back(r.method);
  return out;
}

std::vector<std::uint8_t> StoredRecord(DvrUnderTest& dvr, const std::string& family) {
  auto e = dvr.sim->mctp().Stored(family);
  return e ? e->bytes : std::vector<std::uint8_t>{};
}

void ClickButton(QAbstractButton* button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

void TickOnNextCopyPicker(std::vector<int> channels) {
  using config::CDlgCopyChannelTo;
  // The channel list is captured by value because the handler can outlive this call.
  OnModal([](QWidget* w) { return qobject_cast<CDlgCopyChannelTo*>(w) != nullptr; },
          [channels](QWidget* w) {
            auto* picker = static_cast<CDlgCopyChannelTo*>(w);
            for (int channel : channels) picker->ChannelBox(channel)->click();
            picker->Button(CDlgCopyChannelTo::kIdApply)->click();
          });
}

QString EnglishOperator::GetLangText(std::string_view key) const { return En(std::string(key).c_str()); }

std::vector<QString> MessageTexts(const MessageRecorder& messages) {
  std::vector<QString> out;
  for (const auto& m : messages.seen) out.push_back(m.text);
  return out;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so it gets at least one check even with a zero
  // limit.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Waiting this way keeps Qt events flowing, which a plain sleep would block.
    QTest::qWait(10);
  }
  return true;
}

void ConfigLists::AddProject(int id, const char* name) {
  auto a = std::make_unique<_GroupInfo>();
  a->id = id;
  le::SetText(a->name, name);
  lists.areas.push_back(std::move(a));
}

_devInfo* ConfigLists::AddDevice(int id, int project, int kind, const char* name, DeviceSession* session) {
  auto d = std::make_unique<_devInfo>();
  d->id = id;
  d->area_id = project;
  d->kind = kind;
  le::SetText(d->name, name);
  le::SetText(d->display, name);
  le::SetText(d->address, "127.0.0.1");
  d->session = session;
  lists.devices.push_back(std::move(d));
  // The entry lives on the heap, so this pointer stays valid when later additions grow the list,
  // which remains the owner.
  return lists.devices.back().get();
}

}  // namespace palomer::test
