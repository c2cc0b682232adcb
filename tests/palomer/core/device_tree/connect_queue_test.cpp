// The queue of device connects of the start: a few begin at once in the
// order given, the next begins as one ends or once one has waited a moment,
// each device is handed on as its connect ends connected, and Stop ends the
// wait at once, abandoning what is under way. The connects are scripted;
// their ends come queued onto this thread as the real ones do.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/device_tree/connect_queue.h"
#include "core/device_tree/device_records.h"
#include "core/device_tree/session_connector.h"
#include "devices/device_session.h"
#include "../../devices/fake_device_session.h"

namespace palomer {
namespace {

using namespace std::chrono_literals;

class ScriptedSessions : public SessionConnector {
 public:
  struct Connect {
    int id = 0;
    std::function<void(bool)> ended;
    bool abandoned = false;
  };

  bool ConnectDeviceEntry(_devInfo*) override { return false; }
  std::unique_ptr<EntryConnect> BeginConnectDeviceEntry(_devInfo* device, std::function<void(bool)> ended) override {
    EXPECT_EQ(device->session, nullptr);
    if (busy.count(device->id)) return nullptr;
    auto connect = std::make_shared<Connect>();
    connect->id = device->id;
    connect->ended = std::move(ended);
    begun.push_back(connect);
    struct Handle : EntryConnect {
      std::shared_ptr<Connect> connect;
      ~Handle() override { connect->abandoned = true; }
    };
    auto handle = std::make_unique<Handle>();
    handle->connect = connect;
    return handle;
  }
  void DisconnectDeviceEntry(_devInfo&) override {}
  devices::DeviceConnector& Connector() override { std::abort(); }

  // Ends the connect of device `id`, queued; an abandoned one tells nobody.
  void End(int id, bool connected) {
    for (const auto& c : begun) {
      if (c->id != id) continue;
      QTimer::singleShot(0, [c, connected] {
        if (!c->abandoned) c->ended(connected);
      });
    }
  }
  std::vector<int> BegunIds() const {
    std::vector<int> ids;
    for (const auto& c : begun) ids.push_back(c->id);
    return ids;
  }

  std::vector<std::shared_ptr<Connect>> begun;
  std::set<int> busy;
};

// Steps run from the queue's wait: each once its condition holds (looked
// at every few milliseconds). A step that never comes fails the test and
// stops the queue.
class Script {
 public:
  using Step = std::pair<std::function<bool()>, std::function<void()>>;
  Script(ConnectQueue& queue, std::vector<Step> steps) : queue_(queue), steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(5);
  }
  bool Done() const { return next_ == steps_.size(); }

 private:
  void Tick() {
    if (Done()) return;
    if (steps_[next_].first()) {
      steps_[next_++].second();
      since_ = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since_ > 30s) {
      ADD_FAILURE() << "step " << next_ << " never came";
      next_ = steps_.size();
      queue_.Stop();
    }
  }
  ConnectQueue& queue_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
  QTimer timer_;
};

class ConnectQueueTest : public ::testing::Test {
 protected:
  // Devices 1..count, none connected.
  void MakeDevices(int count) {
    for (int id = 1; id <= count; ++id) {
      auto d = std::make_unique<_devInfo>();
      d->id = id;
      devices_[id] = std::move(d);
    }
  }
  ConnectQueue::Calls Calls() {
    return {[this](int id) -> _devInfo* {
              if (gone_.count(id)) return nullptr;
              const auto it = devices_.find(id);
              return it == devices_.end() ? nullptr : it->second.get();
            },
            [this](int id) { connected_.push_back(id); }};
  }
  // A step's condition: at least `n` connects have begun.
  std::function<bool()> Begun(std::size_t n) {
    return [this, n] { return sessions_.begun.size() >= n; };
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> ids;
    for (int id = from; id <= to; ++id) ids.push_back(id);
    return ids;
  }

  ScriptedSessions sessions_;
  std::map<int, std::unique_ptr<_devInfo>> devices_;
  std::set<int> gone_;  // no window waits for them any more
  std::vector<int> connected_;
};

TEST_F(ConnectQueueTest, AFewBeginAtOnceInTheOrderGivenAndTheNextAsOneEnds) {
  constexpr int kDevices = ConnectQueue::kAtOnce + 2;
  MakeDevices(kDevices);
  ConnectQueue queue(sessions_, Calls(), 3600 * 1000);  // no attempt waits a moment here
  Script script(queue, {{Begun(ConnectQueue::kAtOnce),
                         [&] {
                           EXPECT_EQ(sessions_.BegunIds(), Range(1, ConnectQueue::kAtOnce));
                           sessions_.End(1, true);
                         }},
                        // Handed on at once, and the next begins.
                        {Begun(ConnectQueue::kAtOnce + 1),
                         [&] {
                           EXPECT_EQ(connected_, std::vector<int>{1});
                           sessions_.End(2, false);
                         }},
                        {Begun(kDevices),
                         [&] {
                           EXPECT_EQ(sessions_.BegunIds(), Range(1, kDevices));
                           for (int id = 3; id <= kDevices; ++id) sessions_.End(id, id == kDevices);
                         }}});
  EXPECT_TRUE(queue.Run(Range(1, kDevices)));
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(connected_, (std::vector<int>{1, kDevices}));
}

// Devices that never answer hold back the next for a moment only.
TEST_F(ConnectQueueTest, AttemptsThatWaitedAMomentHoldBackNoOther) {
  constexpr int kDevices = 3 * ConnectQueue::kAtOnce + 1;
  MakeDevices(kDevices);
  ConnectQueue queue(sessions_, Calls());
  Script script(queue, {{Begun(kDevices), [&] {
                           EXPECT_EQ(sessions_.BegunIds(), Range(1, kDevices));
                           for (int id = 1; id <= kDevices; ++id) sessions_.End(id, id == kDevices);
                         }}});
  EXPECT_TRUE(queue.Run(Range(1, kDevices)));
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(connected_, std::vector<int>{kDevices});
}

TEST_F(ConnectQueueTest, StopEndsTheWaitAtOnceAndAbandonsWhatIsUnderWay) {
  MakeDevices(12);
  ConnectQueue queue(sessions_, Calls());
  Script script(queue, {{[this] { return !sessions_.begun.empty(); },
                         [&] {
                           sessions_.End(1, true);
                           queue.Stop();
                         }}});
  EXPECT_FALSE(queue.Run(Range(1, 12)));
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(sessions_.begun.size(), static_cast<std::size_t>(ConnectQueue::kAtOnce));
  for (const auto& c : sessions_.begun) EXPECT_TRUE(c->abandoned) << c->id;
  // What ends later is handed on to nobody, and nothing more begins.
  for (int id = 1; id <= 12; ++id) sessions_.End(id, true);
  bool flushed = false;
  QTimer::singleShot(0, [&] { flushed = true; });
  while (!flushed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_TRUE(connected_.empty());
  EXPECT_EQ(sessions_.begun.size(), static_cast<std::size_t>(ConnectQueue::kAtOnce));
  EXPECT_FALSE(queue.Run(Range(1, 12)));
}

// A device connected already is handed on without a connect; one that no
// window waits for any more, or whose earlier connect still runs (it tells
// how it ends), is passed over; one named twice is connected once.
TEST_F(ConnectQueueTest, OnlyTheDevicesStillWaitingWithoutASessionAreConnected) {
  MakeDevices(4);
  test::FakeDeviceSession connected_already;
  devices_[1]->session = &connected_already;
  gone_.insert(2);
  sessions_.busy.insert(3);
  ConnectQueue queue(sessions_, Calls());
  Script script(queue, {{[this] { return !sessions_.begun.empty(); }, [this] { sessions_.End(4, false); }}});
  EXPECT_TRUE(queue.Run({1, 2, 3, 4, 4, 5}));
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(sessions_.BegunIds(), std::vector<int>{4});
  EXPECT_EQ(connected_, std::vector<int>{1});
  devices_[1]->session = nullptr;
  // With nothing to connect, Run returns at once.
  ConnectQueue idle(sessions_, Calls());
  EXPECT_TRUE(idle.Run({2, 3}));
}

}  // namespace
}  // namespace palomer
