/*
 * Plays the camera's end of peer-to-peer channels. The device agent reports opened channels, I/O
 * controls, cleans and closes to P2pEndpoint, which hands each open channel a Channel object with
 * an inbox and a thread. That thread logs a request, answers it through IpcSim, and sends live
 * frames and recorded data between requests. Behaviour, logs and channel lists sit under the
 * endpoint's mutex_, while a Channel's own mutex_ guards its inbox, end flag and transfer. A
 * closed channel moves from open_ to retired_, and its thread is joined later, with the endpoint's
 * lock released.
 */
#include "p2p_endpoint.h"

#include <algorithm>
#include <cstring>

#include "device_frame.h"
#include "p2p_ioctrl.h"
#include "wire.h"

namespace ipcsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMessageRecord = 84;
constexpr std::size_t kCountAnswer = 60;
constexpr uint32_t kSearchCode = 3;
constexpr std::size_t kSearchAnswer = kFrameHeader + 4;
// Handed to SendFrame for recorded data, so a transfer frame may wait briefly for room before it
// counts as dropped.
constexpr int kWindowWaitMs = 50;
// Upper bound on one sleep in Run when nothing is due; Post and Finish wake the thread sooner.
constexpr auto kIdle = std::chrono::milliseconds(200);

// A made-up H.264 frame: a start code, a key or inter slice header, filler.
std::vector<uint8_t> MadeUpFrame(int index) {
  // Lengths cycle from 2000 to 2600 bytes. Index 25, for example, gives 2000 + 4 * 100 = 2400
  // bytes and, as a multiple of 25, the key header.
  std::vector<uint8_t> f(2000 + static_cast<std::size_t>(index % 7) * 100, static_cast<uint8_t>(index));
  const uint8_t head[5] = {0, 0, 0, 1, static_cast<uint8_t>(index % 25 == 0 ? 0x65 : 0x41)};
  std::memcpy(f.data(), head, sizeof head);
  return f;
}

// Low word first, then the high word four bytes on; the vector must already hold at + 8 bytes.
void PutU64(std::vector<uint8_t>& out, std::size_t at, uint64_t v) {
  PutU32(out, at, static_cast<uint32_t>(v));
  PutU32(out, at + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace

// One open channel: its requests are handled in order on a thread of its
// own, which also sends the live stream and the recorded data.
class P2pEndpoint::Channel {
 public:
  Channel(P2pEndpoint& owner, std::shared_ptr<p2p::DeviceChannel> device)
      : owner_(owner), device_(std::move(device)) {
    // Started in the body, not in the initialiser list, so that every member Run touches has been
    // constructed before the thread can read it.
    thread_ = std::thread([this] { Run(); });
  }
  // Waits for the thread, so the last reference must not be dropped on that thread, nor while the
  // endpoint's mutex_ is held: Handle and SendLive take that mutex and the join would never end.
  ~Channel() {
    Finish();
    thread_.join();
  }

  p2p::DeviceChannel& device() { return *device_; }
  bool subscribed() const { return subscribed_.load(); }

  // Callable from any thread; the request only queues here and is handled on the channel's own
  // thread, in arrival order.
  void Post(uint32_t type, std::vector<uint8_t> data) {
    std::lock_guard lock(mutex_);
    inbox_.emplace_back(type, std::move(data));
    wake_.notify_all();
  }
  // The client dropped what it had: a transfer still under way ends here.
  void Clean() {
    std::lock_guard lock(mutex_);
    transfer_.reset();
  }
  // Only raises the flag and wakes the thread, without waiting for it. Requests still queued at
  // that point are dropped unhandled.
  void Finish() {
    std::lock_guard lock(mutex_);
    done_ = true;
    wake_.notify_all();
  }

 private:
  struct Transfer {
    std::shared_ptr<const std::vector<uint8_t>> data;
    // The total told to the client in the first frame; it comes from the prepared reply and is
    // independent of how many bytes are really sent.
    uint64_t announced = 0;
    std::size_t limit = 0;      // data bytes to send: all, or fewer before the camera closes
    bool close_at_limit = false;
    // Data bytes delivered so far, without the 8 bytes of the total.
    std::size_t sent = 0;
    bool total_sent = false;
    std::size_t frame = 0;
    int pause_ms = 0;
    // Starts as the present time, so a new transfer is due in the same round of Run that created
    // it.
    Clock::time_point next = Clock::now();
  };

  void Run();
  void Handle(uint32_t type, const std::vector<uint8_t>& data);
  void Answer(uint32_t type, const std::vector<uint8_t>& request);
  void SendLive();
  void SendTransfer();
  // Sleeps up to ms unless the channel ends first. False when it ended.
  bool Pause(int ms) {
    // Waits on the same condition as Run, so a Post may wake it early, but the predicate looks at
    // done_ alone and the sleep goes on.
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
  }

  P2pEndpoint& owner_;
  std::shared_ptr<p2p::DeviceChannel> device_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<uint32_t, std::vector<uint8_t>>> inbox_;
  bool done_ = false;
  std::optional<Transfer> transfer_;
  // Atomic because the channel's thread sets it while SendMessageRecord reads it from the caller's
  // thread.
  std::atomic<bool> subscribed_{false};
  // Live state (the channel's thread only).
  bool video_on_ = false;
  bool audio_on_ = false;
  uint32_t camera_ = 0;
  uint32_t kind_ = 0;
  int frame_index_ = 0;
  int frames_this_start_ = 0;
  Clock::time_point next_frame_ = Clock::now();
  std::thread thread_;
};

void P2pEndpoint::Channel::Run() {
  while (true) {
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> work;
    {
      std::unique_lock lock(mutex_);
      // Sleep until whichever comes first: the idle bound, the next live frame or the next
      // transfer frame. A due time already past makes the wait return at once.
      auto until = Clock::now() + kIdle;
      if (video_on_) until = std::min(until, next_frame_);
      if (transfer_) until = std::min(until, transfer_->next);
      wake_.wait_until(lock, until, [&] { return done_ || !inbox_.empty(); });
      if (done_) return;
      // Take the whole queue and let go of the lock, so that Post and Clean do not block while a
      // request is answered, delayed or sent.
      work.swap(inbox_);
    }
    // Requests go before data in each round, so a stop that has arrived takes effect before
    // another frame is sent.
    for (auto& [type, data] : work) Handle(type, data);
    if (video_on_ && Clock::now() >= next_frame_) SendLive();
    SendTransfer();
  }
}

void P2pEndpoint::Channel::Handle(uint32_t type, const std::vector<uint8_t>& data) {
  // Logged before the behaviour is consulted, so types set to stay unanswered still show up in
  // Ioctrls.
  owner_.Log({device_->number(), type, data});
  const P2pBehaviour b = owner_.behaviour();
  if (b.unanswered_types.count(type) != 0) return;
  const uint32_t number = device_->number();
  switch (type) {
    case kP2pChannelCount: {
      if (!b.answer_channel_count) return;
      std::vector<uint8_t> answer(kCountAnswer, 0);
      PutU32(answer, 48, b.channel_count.value_or(static_cast<uint32_t>(owner_.channels_)));
      device_->SendIoctrl(kP2pChannelCountAnswer, answer.data(), answer.size());
      return;
    }
    case kP2pLiveFirst:
      return;
    case kP2pVideoOn:
    case kP2pAudioOn:
      // A shorter payload keeps the camera and kind of the previous start.
      if (data.size() >= 8) {
        camera_ = GetU32(data.data());
        kind_ = data[4];
      }
      if (type == kP2pVideoOn) {
        video_on_ = true;
        // The frame limit counts per start, whereas frame_index_ runs on, so frame numbers and
        // time stamps keep rising over a stop and restart.
        frames_this_start_ = 0;
        next_frame_ = Clock::now();
      } else {
        // Sends nothing by itself: audio frames go out from SendLive, which Run calls only while
        // video is on.
        audio_on_ = true;
      }
      owner_.UpdateLive(number, [&](P2pLiveLog& l) {
        l.camera = camera_;
        l.kind = kind_;
        (type == kP2pVideoOn ? l.video_starts : l.audio_starts)++;
      });
      return;
    case kP2pVideoOff:
    case kP2pAudioOff:
      (type == kP2pVideoOff ? video_on_ : audio_on_) = false;
      owner_.UpdateLive(number, [&](P2pLiveLog& l) { (type == kP2pVideoOff ? l.video_stops : l.audio_stops)++; });
      return;
    case kP2pSubscribe:
      subscribed_ = true;
      return;
    default:
      Answer(type, data);
      return;
  }
}

// Bytes that do not parse as a request get no reply at all. A parsed one is refused when its code
// differs from the one the I/O-control type stands for.
void P2pEndpoint::Channel::Answer(uint32_t type, const std::vector<uint8_t>& bytes) {
  const auto request = ParseRequest(bytes);
  if (!request) return;
  const auto code = CommandForIoctrl(type);
  if (!code || *code != request->code) {
    const auto refusal = BuildReply(request->code, kResultUnknown, {});
    device_->SendIoctrl(type, refusal.data(), refusal.size());
    return;
  }
  IpcSim::Prepared p = owner_.sim_.Prepare(*request);
  if (p.script.refuse) return;  // no answer at all
  // The scripted delay holds up the whole channel, live frames included, because it sleeps on the
  // thread that sends them.
  if (!Pause(p.script.delay_ms)) return;
  // Codes 7 and 9 end the running transfer before their reply goes out, so no data frame follows
  // that reply. Only this channel's transfer is touched.
  if (*code == 7 || *code == 9) {
    std::lock_guard lock(mutex_);
    transfer_.reset();
  }
  // Split only a successful, unscripted reply long enough to hold the count; raw or shorter
  // replies go out whole further down.
  if (*code == kSearchCode && p.result == 0 && !p.script.raw_reply && p.reply.size() >= kSearchAnswer) {
    // The header and the count answer; the records follow as one frame.
    std::vector<uint8_t> answer(p.reply.begin(), p.reply.begin() + kSearchAnswer);
    // The reply was built for header, count and records together, so its total has to shrink to
    // the part sent here, unless the script sets a total of its own.
    if (!p.script.total) PutU32(answer, 8, static_cast<uint32_t>(kSearchAnswer));
    const std::vector<uint8_t> records(p.reply.begin() + kSearchAnswer, p.reply.end());
    device_->SendIoctrl(type, answer.data(), answer.size());
    p2p::FrameInfo info;
    info.length = static_cast<uint32_t>(records.size());
    device_->SendFrame(false, info, records.data(), records.size(), true);
    return;
  }
  // The reply leaves before the transfer is stored, so the client has its answer before the first
  // data frame.
  device_->SendIoctrl(type, p.reply.data(), p.reply.size());
  if ((*code == 6 || *code == 8) && p.result == 0 && p.data) {
    Transfer t;
    // With 5000 bytes of data and a close after 3000, limit is 3000 and the channel closes there;
    // a close after 9000 gives limit 5000 and no close. Both values need the size, so they are
    // worked out before the data is moved away.
    t.limit = std::min(p.data->size(), p.script.data_close_after.value_or(p.data->size()));
    t.close_at_limit = t.limit < p.data->size();
    t.data = std::make_shared<const std::vector<uint8_t>>(std::move(*p.data));
    t.announced = p.announced_total;
    const std::size_t frame = p.script.data_chunk != 0 ? p.script.data_chunk : owner_.behaviour().transfer_frame;
    // At least 9 bytes, so the first frame has room for the 8-byte total and one data byte:
    // SendTransfer subtracts the total's size from this and must neither wrap nor stand still.
    t.frame = std::clamp<std::size_t>(frame, 9, 200 * 1024);
    t.pause_ms = p.script.data_chunk_delay_ms;
    std::lock_guard lock(mutex_);
    transfer_ = std::move(t);
  }
}

void P2pEndpoint::Channel::SendLive() {
  const P2pBehaviour b = owner_.behaviour();
  // Advances even when the frame is dropped, so a drop leaves a gap in the numbers the client
  // sees.
  const int i = frame_index_++;
  const std::vector<uint8_t> frame =
      b.video_frames.empty() ? MadeUpFrame(i) : b.video_frames[static_cast<std::size_t>(i) % b.video_frames.size()];
  p2p::FrameInfo info;
  info.codec = p2p::kCodecH264;
  // Made-up frames are key frames every 25th time, matching MadeUpFrame; of configured frames only
  // the very first is flagged.
  info.key_frame = b.video_frames.empty() ? i % 25 == 0 : i == 0;
  info.camera_channel = static_cast<uint8_t>(camera_);
  info.length = static_cast<uint32_t>(frame.size());
  info.number = static_cast<uint32_t>(i);
  // Steps of 40 ms whatever the configured rate: with the default start, frame 3 carries 1000120.
  info.timestamp_ms = b.first_timestamp_ms + static_cast<uint64_t>(i) * 40;
  const bool video_sent = device_->SendFrame(false, info, frame.data(), frame.size(), false) ==
                          p2p::DeviceChannel::Sent::kSent;
  bool audio_sent = false;
  if (audio_on_ && !b.audio_frame.empty()) {
    // Copies the video frame's number and time stamp, which keeps the two paired.
    p2p::FrameInfo a = info;
    a.codec = p2p::kCodecG711U;
    a.key_frame = false;
    a.length = static_cast<uint32_t>(b.audio_frame.size());
    audio_sent = device_->SendFrame(true, a, b.audio_frame.data(), b.audio_frame.size(), false) ==
                 p2p::DeviceChannel::Sent::kSent;
  }
  owner_.UpdateLive(device_->number(), [&](P2pLiveLog& l) {
    l.video_sent += video_sent ? 1 : 0;
    l.audio_sent += audio_sent ? 1 : 0;
  });
  // Added to the due time rather than to the present, so a late round is caught up and the average
  // rate holds. 25 fps gives 40 ms; a rate of zero or less counts as 1.
  next_frame_ += std::chrono::milliseconds(1000 / std::max(1, b.fps));
  // Counts attempts, dropped frames included. A negative limit never stops the stream.
  if (b.frame_limit >= 0 && ++frames_this_start_ >= b.frame_limit) video_on_ = false;
}

// Sends at most one frame per call, so requests get their turn in between. With a limit of 150000
// and 65536-byte frames, the data goes as 65528 (beside the total), 65536 and 18936 bytes, and a
// fourth call ends the transfer.
void P2pEndpoint::Channel::SendTransfer() {
  std::optional<Transfer> now;
  {
    std::lock_guard lock(mutex_);
    if (!transfer_ || Clock::now() < transfer_->next) return;
    now = transfer_;  // shares the data; a stop or clean may end the transfer meanwhile
  }
  const Transfer& t = *now;
  // total_sent is tested too, so that an empty recording still sends its total before it ends.
  if (t.total_sent && t.sent >= t.limit) {
    std::lock_guard lock(mutex_);
    transfer_.reset();
    if (t.close_at_limit) device_->Close();
    return;
  }
  std::vector<uint8_t> frame;
  if (!t.total_sent) {
    frame.resize(8);
    PutU64(frame, 0, t.announced);
  }
  std::size_t data_bytes = 0;
  // When the total goes alone, data_bytes stays 0 and the first frame is just 8 bytes.
  if (t.total_sent || !owner_.behaviour().total_frame_alone) {
    data_bytes = std::min(t.frame - frame.size(), t.limit - t.sent);
    const auto from = t.data->begin() + static_cast<std::ptrdiff_t>(t.sent);
    frame.insert(frame.end(), from, from + static_cast<std::ptrdiff_t>(data_bytes));
  }
  p2p::FrameInfo info;
  info.length = static_cast<uint32_t>(frame.size());
  const auto sent = device_->SendFrame(false, info, frame.data(), frame.size(), true, 0, kWindowWaitMs);
  // Nothing was counted, so the next round builds the same frame again; next is unchanged and
  // already past, so Run does not sleep first.
  if (sent == p2p::DeviceChannel::Sent::kDropped) return;  // no room yet: again next round
  std::lock_guard lock(mutex_);
  // Clean may have ended it during the send. A different transfer cannot have taken its place,
  // since only this thread creates them.
  if (!transfer_) return;
  if (sent == p2p::DeviceChannel::Sent::kClosed) {
    transfer_.reset();
    return;
  }
  transfer_->total_sent = true;
  transfer_->sent += data_bytes;
  transfer_->next = Clock::now() + std::chrono::milliseconds(transfer_->pause_ms);
}

// ---- endpoint ------------------------------------------------------------------

P2pEndpoint::P2pEndpoint(IpcSim& sim, int channels) : sim_(sim), channels_(channels) {}

P2pEndpoint::~P2pEndpoint() { Stop(); }

bool P2pEndpoint::Start(const std::string& uid, const std::string& service, bool direct) {
  p2p::AgentOptions options;
  options.uid = uid;
  options.service = service;
  options.accept_direct = direct;
  agent_ = std::make_unique<p2p::DeviceAgent>(options, this);
  return agent_->Start();
}

// The agent stops first, then the threads of channels it has closed are joined. Calling it again,
// as the destructor does, is allowed for in the null check and the emptied list.
void P2pEndpoint::Stop() {
  if (agent_ != nullptr) agent_->Stop();
  JoinRetired();
}

bool P2pEndpoint::WaitRegistered(int wait_ms) { return agent_ != nullptr && agent_->WaitRegistered(wait_ms); }

void P2pEndpoint::SetBehaviour(P2pBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = std::move(behaviour);
}

// Returns a copy, so a channel works on one consistent set of choices while SetBehaviour changes
// them for the next request or frame.
P2pBehaviour P2pEndpoint::behaviour() const {
  std::lock_guard lock(mutex_);
  return behaviour_;
}

std::vector<uint8_t> P2pEndpoint::MessageRecord(uint32_t timestamp, uint32_t camera, uint32_t kind,
                                                const std::string& text, std::optional<uint32_t> length) {
  std::vector<uint8_t> r(kMessageRecord, 0);
  PutU32(r, 8, timestamp);
  PutU32(r, 12, camera);
  PutU32(r, 16, kind);
  // At most 60 bytes, which end right before the length at 80; a shorter text is followed by
  // zeros.
  std::memcpy(r.data() + 20, text.data(), std::min<std::size_t>(text.size(), 60));
  PutU32(r, 80, length.value_or(static_cast<uint32_t>(text.size())));
  return r;
}

int P2pEndpoint::SendMessageRecord(const std::vector<uint8_t>& record) {
  int sent = 0;
  std::lock_guard lock(mutex_);
  for (auto& [device, channel] : open_)
    if (channel->subscribed() && channel->device().SendIoctrl(kP2pMessage, record.data(), record.size())) ++sent;
  return sent;
}

int P2pEndpoint::WithChannel(uint32_t number, const std::function<void(p2p::DeviceChannel&)>& act) {
  // Collected under the lock but called without it, so act may use the endpoint's own methods,
  // which lock the same non-recursive mutex. The shared pointers keep the channels alive
  // meanwhile.
  std::vector<std::shared_ptr<Channel>> matching;
  {
    std::lock_guard lock(mutex_);
    for (auto& [device, channel] : open_)
      if (device->number() == number) matching.push_back(channel);
  }
  for (auto& c : matching) act(c->device());
  return static_cast<int>(matching.size());
}

std::vector<IoctrlLog> P2pEndpoint::Ioctrls() const {
  std::lock_guard lock(mutex_);
  return ioctrls_;
}

std::vector<IoctrlLog> P2pEndpoint::IoctrlsOfType(uint32_t type) const {
  std::vector<IoctrlLog> out;
  for (auto& l : Ioctrls())
    if (l.type == type) out.push_back(l);
  return out;
}

std::vector<P2pLiveLog> P2pEndpoint::Live() const {
  std::lock_guard lock(mutex_);
  std::vector<P2pLiveLog> out;
  for (const auto& [number, log] : live_) out.push_back(log);
  return out;
}

std::size_t P2pEndpoint::OpenChannels() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

// Polls every 5 ms with no lock held, so ready may call Ioctrls or Live. It is tested before the
// deadline, hence at least once even with a wait of zero.
bool P2pEndpoint::WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  while (!ready()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void P2pEndpoint::Log(IoctrlLog entry) {
  std::lock_guard lock(mutex_);
  ioctrls_.push_back(std::move(entry));
}

// Entries belong to a channel number, so channels opened with the same number add to one log.
// change runs under mutex_ and must not call back into locking methods.
void P2pEndpoint::UpdateLive(uint32_t number, const std::function<void(P2pLiveLog&)>& change) {
  std::lock_guard lock(mutex_);
  auto& log = live_[number];
  log.number = number;
  change(log);
}

std::optional<std::string> P2pEndpoint::PasswordFor(const std::string& account) {
  return sim_.AccountPassword(account);
}

bool P2pEndpoint::Serves(uint32_t number) {
  const auto b = behaviour();
  const uint32_t n = b.channel_count.value_or(static_cast<uint32_t>(channels_));
  // With 4 cameras the numbers 0 to 10 are served.
  return number <= n + 6;
}

std::shared_ptr<P2pEndpoint::Channel> P2pEndpoint::Find(const p2p::DeviceChannel* device) {
  std::lock_guard lock(mutex_);
  const auto it = open_.find(device);
  return it == open_.end() ? nullptr : it->second;
}

// The list is swapped out under the lock and destroyed after it, because the threads being joined
// may need mutex_ to finish their work.
void P2pEndpoint::JoinRetired() {
  std::list<std::shared_ptr<Channel>> retired;
  {
    std::lock_guard lock(mutex_);
    retired.swap(retired_);
  }
  retired.clear();  // each joins its thread
}

void P2pEndpoint::OnOpen(const std::shared_ptr<p2p::DeviceChannel>& channel) {
  JoinRetired();
  auto server = std::make_shared<Channel>(*this, channel);
  std::lock_guard lock(mutex_);
  // The raw pointer is a sound key: the Channel holds a shared pointer to the device, so the
  // address cannot be reused while the entry exists.
  open_[channel.get()] = server;
}

void P2pEndpoint::OnIoctrl(const std::shared_ptr<p2p::DeviceChannel>& channel, uint32_t type,
                           std::vector<uint8_t> data) {
  // A channel already closed is no longer found, and its late requests are dropped.
  if (auto c = Find(channel.get())) c->Post(type, std::move(data));
}

void P2pEndpoint::OnClean(const std::shared_ptr<p2p::DeviceChannel>& channel, uint8_t /*flags*/) {
  if (auto c = Find(channel.get())) c->Clean();
}

void P2pEndpoint::OnClose(const std::shared_ptr<p2p::DeviceChannel>& channel) {
  std::lock_guard lock(mutex_);
  const auto it = open_.find(channel.get());
  if (it == open_.end()) return;
  it->second->Finish();
  // Kept instead of destroyed here, since joining under mutex_ could block for good; the next
  // OnOpen or Stop joins it.
  retired_.push_back(it->second);
  open_.erase(it);
}

}  // namespace ipcsim
