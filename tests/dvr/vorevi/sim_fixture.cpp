/*
 * Starts simulated DVRs for a test, opens device handles on them, records live-data callbacks and
 * builds the byte strings that tests compare with logged requests. StartSim adds a simulator to
 * sims_, OpenEx logs in to one and notes the handle in handles_, and TearDown closes the handles
 * before it destroys the simulators. LiveRecorder's callback updates its counters under lock_ and
 * wakes the waiters; the getters and waits take the same lock, so a test may read while data is
 * still arriving. ExpectedRequest lays out a whole request from the Append helpers, with the
 * sequence word that SequenceOf reads back from a logged one.
 */
#include "sim_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <random>

#include "mkstream_source.h"
#include "support/fixtures.h"

namespace vorevi::test {

// The user pointer must be the LiveRecorder itself. A call from the wrong device, channel or kind
// is counted as bad, yet its length is still processed, so one call can add to bad_calls_ twice if
// its length is also neither positive nor the loss marker.
void LiveRecorder::Callback(QZ_DVR_NET_HANDLE device, int channel, int kind, const char* bytes,
                            int length, void* user) {
  auto* self = static_cast<LiveRecorder*>(user);
  std::lock_guard<std::mutex> guard(self->lock_);
  ++self->calls_;
  // A null expect_device or a negative expect_channel turns that check off, which is how a
  // recorder starts out.
  if ((self->expect_device != nullptr && device != self->expect_device) ||
      (self->expect_channel >= 0 && channel != self->expect_channel) ||
      kind != QZ_DVR_NET_DATA_KIND_LIVE || bytes == nullptr)
    ++self->bad_calls_;
  if (length == QZ_DVR_NET_STREAM_LOST) {
    ++self->losses_;
    self->lost_at_ = std::chrono::steady_clock::now();
  } else if (length > 0) {
    if (self->keep_bytes) self->bytes_.insert(self->bytes_.end(), bytes, bytes + length);
    // Counted even when the bytes are not kept, so size() and WaitForBytes work the same with
    // keep_bytes off.
    self->count_ += static_cast<std::size_t>(length);
    self->last_data_ = std::chrono::steady_clock::now();
  } else {
    ++self->bad_calls_;
  }
  self->changed_.notify_all();
}

std::vector<std::uint8_t> LiveRecorder::bytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bytes_;
}
std::size_t LiveRecorder::size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}
int LiveRecorder::losses() const {
  std::lock_guard<std::mutex> guard(lock_);
  return losses_;
}
int LiveRecorder::calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}
int LiveRecorder::bad_calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bad_calls_;
}
std::chrono::steady_clock::time_point LiveRecorder::last_data() const {
  std::lock_guard<std::mutex> guard(lock_);
  return last_data_;
}
std::chrono::steady_clock::time_point LiveRecorder::lost_at() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lost_at_;
}
// The count runs from the recorder's construction, not from this call, so bytes that came earlier
// satisfy the wait at once. False means the timeout passed first.
bool LiveRecorder::WaitForBytes(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, timeout, [&] { return count_ >= n; });
}
bool LiveRecorder::WaitForLoss(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, timeout, [&] { return losses_ > 0; });
}

void SimTest::TearDown() {
  // Handles go first, while the simulators they are connected to still exist.
  for (QZ_DVR_NET_HANDLE h : handles_) QZ_DVR_NET_Close_Device(h);
  handles_.clear();
  sims_.clear();
}

dvrsim::DvrSimConfig SimTest::MediaConfig(dvrsim::DvrSimConfig config) {
  // Loaded on the first call and then shared by every simulator of the process that asks for
  // media.
  static std::shared_ptr<dvrsim::LiveMedia> media = dvrsim::LoadLiveMedia(
      palomer::test::Fixture("h264_352x288"), palomer::test::Fixture("g711u_8k"));
  EXPECT_TRUE(media != nullptr);
  if (media) config.live_source = dvrsim::MkstreamSourceFactory(media);
  return config;
}

dvrsim::DvrSim& SimTest::StartSim(dvrsim::DvrSimConfig config, bool with_media) {
  if (with_media) config = MediaConfig(std::move(config));
  sims_.push_back(std::make_unique<dvrsim::DvrSim>(std::move(config)));
  EXPECT_TRUE(sims_.back()->Start());
  // The reference stays good when more simulators are started, because the vector holds pointers
  // and only those move.
  return *sims_.back();
}

QZ_DVR_NET_HANDLE SimTest::OpenEx(int* error, dvrsim::DvrSim* sim, int* model, int* stream_type,
                                  QZ_DVR_NET_LOGIN_INFO_S* login) {
  // Without an explicit simulator the first one is used, so StartSim must have run before.
  if (sim == nullptr) sim = sims_.front().get();
  const auto c = sim->config();
  int local_error = 0;
  QZ_DVR_NET_HANDLE h = QZ_DVR_NET_Open_Device_Ex(
      "127.0.0.1", sim->port(), sim->rpc_port(), c.user.c_str(), c.password.c_str(), model,
      stream_type, error != nullptr ? error : &local_error, login, 0);
  // Only handles that opened are noted; a failed open leaves nothing for TearDown to close.
  if (h != nullptr) handles_.push_back(h);
  return h;
}

// For tests that close the device themselves: without this, TearDown would close the same handle
// again.
void SimTest::Forget(QZ_DVR_NET_HANDLE handle) {
  std::erase(handles_, handle);
}

void AppendBe(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendLe(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> ExpectedRequest(std::uint32_t command, std::uint32_t declared_body,
                                          std::uint32_t sequence,
                                          const std::vector<std::uint8_t>& body) {
  // Five header words take bytes 0 to 19, then the body. The declared length is separate from
  // body.size(): an alarm request declares 64, giving 84 in the last word, while its body holds 91
  // or 96 bytes.
  std::vector<std::uint8_t> out;
  AppendBe(out, 1);
  AppendBe(out, command);
  AppendLe(out, sequence);
  AppendBe(out, 0);
  AppendBe(out, 20 + declared_body);
  out.insert(out.end(), body.begin(), body.end());
  // Fills up with zeros to the fixed request size; a body over 480 bytes would be cut here.
  out.resize(500, 0);
  return out;
}

std::uint32_t SequenceOf(const dvrsim::LoggedRequest& request) {
  // The word sits at offset 8, least significant byte first: 10 27 00 00 reads as 10000. The
  // request must hold at least 12 bytes.
  const auto& b = request.bytes;
  return static_cast<std::uint32_t>(b[8]) | static_cast<std::uint32_t>(b[9]) << 8 |
         static_cast<std::uint32_t>(b[10]) << 16 | static_cast<std::uint32_t>(b[11]) << 24;
}

std::vector<std::uint8_t> Padded(const std::string& text, std::size_t width) {
  std::vector<std::uint8_t> out(text.begin(), text.end());
  // Text longer than the width is cut, and text of exactly that width gets no terminating zero.
  out.resize(width, 0);
  return out;
}

std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
  // The same seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

int BindLoopback(std::uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, which lets the system choose a free one; getsockname then reads back
  // which it was.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    ADD_FAILURE() << "cannot bind a loopback port";
  *port = ntohs(sa.sin_port);
  return fd;
}

}  // namespace vorevi::test
