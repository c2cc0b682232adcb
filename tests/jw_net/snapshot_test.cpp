// Snapshots of a live session: the 12-byte command and reply, then the
// picture on the same connection, handed to the callback as received.
#include "snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "camera_fixture.h"
#include "live_client/live_session.h"
#include "login.h"

namespace palomer::test {
namespace {

struct Picture {
  std::mutex mutex;
  std::condition_variable cv;
  int calls = 0;
  JW_NET_SESSION session = nullptr;
  std::vector<uint8_t> bytes;
  uint32_t word1 = 0, word2 = 0;
  int flag = 0;

  bool Wait(std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, timeout, [&] { return calls > 0; });
  }
};

int OnPicture(JW_NET_SESSION session, const char* data, int length, uint32_t word1, uint32_t word2, int flag,
              void* user) {
  auto* p = static_cast<Picture*>(user);
  std::lock_guard lock(p->mutex);
  ++p->calls;
  p->session = session;
  p->bytes.assign(data, data + length);
  p->word1 = word1;
  p->word2 = word2;
  p->flag = flag;
  p->cv.notify_all();
  return 0;
}

class SnapshotTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    session_.login = jwnet::LoginFromHandle(LogIn());
    jwnet::RegisterLiveSession(&session_);
  }
  void TearDown() override {
    jwnet::UnregisterLiveSession(&session_);
    CameraTest::TearDown();
  }
  jwnet::LiveSession session_;
};

std::vector<uint8_t> PictureBytes(std::size_t n) {
  std::vector<uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

TEST_F(SnapshotTest, CallbackGetsThePictureAndTheReplyWords) {
  sim_.SetSnapshot({PictureBytes(50000), 0x11223344, 7});
  Picture picture;
  const JW_NET_SNAP_REQ_S request{{2, 5, 9}};
  ASSERT_EQ(JW_NET_Snap(&session_, request, OnPicture, &picture), 0);
  ASSERT_TRUE(picture.Wait());
  std::lock_guard lock(picture.mutex);
  EXPECT_EQ(picture.calls, 1);
  EXPECT_EQ(picture.session, &session_);
  EXPECT_EQ(picture.bytes, PictureBytes(50000));
  EXPECT_EQ(picture.word1, 0x11223344u);
  EXPECT_EQ(picture.word2, 7u);
  EXPECT_EQ(picture.flag, 1);
  const auto snap = CommandsWith(JW_NET_CMD_SNAP);
  ASSERT_EQ(snap.size(), 1u);
  EXPECT_EQ(snap[0].request.payload, Words({2, 5, 9}));
}

TEST_F(SnapshotTest, PictureSizeIsCappedAsAnnounced) {
  struct Case {
    const char* what;
    std::size_t sent;
    std::optional<uint64_t> announced;
    std::size_t received;
  };
  const std::size_t cap = jwnet::kMaxSnapshotBytes;
  const Case cases[] = {
      {"announced size", 5000, std::nullopt, 5000},
      {"fewer announced than sent", 5000, 3000, 3000},
      {"none announced: whatever arrived", 5000, 0, 5000},
      {"too many announced: capped", cap + 100000, cap + 100000, cap},
      {"all ones announced: capped", cap + 10, 0xFFFFFFFFu, cap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_.SetSnapshot({PictureBytes(c.sent), 1, 2});
    ipcsim::Script s;
    s.announced_total = c.announced;
    sim_.SetScript(JW_NET_CMD_SNAP, s);
    Picture picture;
    ASSERT_EQ(JW_NET_Snap(&session_, JW_NET_SNAP_REQ_S{{0, 0, 0}}, OnPicture, &picture), 0);
    ASSERT_TRUE(picture.Wait());
    std::lock_guard lock(picture.mutex);
    EXPECT_EQ(picture.bytes.size(), c.received);
    const auto sent = PictureBytes(c.sent);
    EXPECT_EQ(picture.bytes,
              std::vector<uint8_t>(sent.begin(), sent.begin() + static_cast<long>(c.received)));
  }
}

TEST_F(SnapshotTest, RefusalsAndBadArguments) {
  Picture picture;
  const JW_NET_SNAP_REQ_S request{{0, 0, 0}};
  EXPECT_EQ(JW_NET_Snap(nullptr, request, OnPicture, &picture), JW_NET_ERR_ARGUMENT);
  EXPECT_EQ(JW_NET_Snap(&session_, request, nullptr, &picture), JW_NET_ERR_ARGUMENT);
  int not_a_session = 0;
  EXPECT_EQ(JW_NET_Snap(&not_a_session, request, OnPicture, &picture), JW_NET_ERR_ARGUMENT);
  // A peer-to-peer live entry has no snapshot path.
  jwnet::LiveSession entry;
  entry.marker = jwnet::kPeerEntryMarker;
  entry.login = session_.login;
  jwnet::RegisterLiveSession(&entry);
  EXPECT_EQ(JW_NET_Snap(&entry, request, OnPicture, &picture), JW_NET_ERR_HANDLE);
  jwnet::UnregisterLiveSession(&entry);
  // The device refuses: the command's status, no callback.
  ipcsim::Script refuse;
  refuse.result = 1;
  sim_.SetScript(JW_NET_CMD_SNAP, refuse);
  EXPECT_EQ(JW_NET_Snap(&session_, request, OnPicture, &picture), JW_NET_ERR_COMMAND);
  EXPECT_FALSE(picture.Wait(std::chrono::seconds(0)));
  EXPECT_TRUE(CommandsWith(JW_NET_CMD_SNAP).size() == 1u);
}

TEST_F(SnapshotTest, LogoutEndsASnapshotStillReceiving) {
  sim_.SetSnapshot({PictureBytes(400000), 0, 0});
  ipcsim::Script slow;
  slow.data_chunk = 1000;
  slow.data_chunk_delay_ms = 50;
  sim_.SetScript(JW_NET_CMD_SNAP, slow);
  Picture picture;
  ASSERT_EQ(JW_NET_Snap(&session_, JW_NET_SNAP_REQ_S{{0, 0, 0}}, OnPicture, &picture), 0);
  ASSERT_TRUE(sim_.WaitUntil([](const ipcsim::IpcSim& s) { return s.Commands().size() >= 2; }));
  EXPECT_EQ(JW_NET_Logout(login_), 0);
  login_ = nullptr;
  session_.login = nullptr;
  // Stopped before the device's 20 s of sending: no picture, not a partial one.
  EXPECT_FALSE(picture.Wait(std::chrono::seconds(0)));
}

}  // namespace
}  // namespace palomer::test
