// The device side of one peer-to-peer session: greets the client and
// agrees the session's keys, seals and opens every message after that
// (device_crypto.h), checks the password proof of every channel it opens, hands I/O-control messages
// to the device's handler and sends its frames within each channel's
// window. One reader thread per session; the handler's callbacks run on it
// and must not block. Senders may call from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device_crypto.h"
#include "net.h"
#include "wire.h"

namespace p2p {

class DeviceSession;

// One open channel as the device sees it.
class DeviceChannel {
 public:
  DeviceChannel(std::weak_ptr<DeviceSession> session, uint16_t id, uint32_t number, std::string account,
                uint32_t window);

  uint16_t id() const { return id_; }
  uint32_t number() const { return number_; }
  bool open() const;

  bool SendIoctrl(uint32_t type, const void* data, std::size_t length);
  enum class Sent { kSent, kDropped, kClosed };
  // Sends one frame. With wait_for_window the call waits (at most wait_ms)
  // until the client has room for it, else a frame without room is dropped
  // and the client told so before the next frame of its kind.
  Sent SendFrame(bool audio, const FrameInfo& info, const void* data, std::size_t length, bool wait_for_window,
                 uint8_t flags = 0, int wait_ms = 30000);
  // Tells the client frames of these kinds (kVideoFlag, kAudioFlag) were dropped.
  bool SendLost(uint8_t flags);
  // Sends bytes as they stand as one sealed message (for fault tests).
  bool SendRawBytes(const std::vector<uint8_t>& bytes);
  // The device ends the channel.
  void Close();

 private:
  friend class DeviceSession;
  void Credit(uint32_t bytes);
  void Ended();

  std::weak_ptr<DeviceSession> session_;
  const uint16_t id_;
  const uint32_t number_;
  const std::string account_;
  const uint32_t window_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  bool open_ = true;
  uint64_t outstanding_ = 0;
  uint8_t pending_lost_ = 0;
};

// What the device does with its channels. Callbacks run on the session's
// reader thread.
class DeviceHandler {
 public:
  virtual ~DeviceHandler() = default;
  // The password of an account, nothing when there is no such account.
  virtual std::optional<std::string> PasswordFor(const std::string& account) = 0;
  // Whether the device serves this channel number.
  virtual bool Serves(uint32_t number) = 0;
  virtual void OnOpen(const std::shared_ptr<DeviceChannel>& channel) = 0;
  virtual void OnIoctrl(const std::shared_ptr<DeviceChannel>& channel, uint32_t type, std::vector<uint8_t> data) = 0;
  // The client dropped what it had queued of these kinds (kVideoFlag, ...).
  virtual void OnClean(const std::shared_ptr<DeviceChannel>& channel, uint8_t flags) = 0;
  // The channel ended (the client stopped it, the device closed it, or the session ended).
  virtual void OnClose(const std::shared_ptr<DeviceChannel>& channel) = 0;
};

// A channel open as it was asked for, for tests.
struct OpenLog {
  uint32_t number = 0;
  std::string account;
  uint32_t refused = 0;  // 0, or kReasonBadProof, kReasonNoService, kReasonBusy
};

struct DeviceTiming {
  int answer_ms = 10000;        // the client's greeting after the connection came
  int session_dead_ms = 15000;  // silence after which the client counts as gone
  int send_ms = 10000;          // a send that cannot go out ends the session
};

class DeviceSession : public std::enable_shared_from_this<DeviceSession> {
 public:
  using OpenLogger = std::function<void(const OpenLog&)>;
  DeviceSession(net::Fd fd, std::string uid, DeviceHandler* handler, DeviceTiming timing, OpenLogger log);
  ~DeviceSession();
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  // Starts the reader thread.
  void Start();
  // Ends the session: polite sends a goodbye first, else the connection just drops.
  void End(bool polite);
  // Joins the reader (after End or once finished), then closes the
  // connection. Never from the session's own callbacks.
  void Join();
  bool finished() const { return finished_.load(); }
  // Fault: read but answer nothing (pings included) while set.
  void SetSilent(bool silent) { silent_ = silent; }

  bool Send(const Header& h, const void* body = nullptr, std::size_t length = 0);
  // Seals bytes as they stand as one message (for fault tests).
  bool SendBytes(const std::vector<uint8_t>& message);

 private:
  void ReaderLoop();
  bool Greet();
  void Dispatch(Message& m);
  void Open(const Message& m);
  void EndChannels();

  net::Fd fd_;
  const std::string uid_;
  DeviceHandler* handler_;
  const DeviceTiming timing_;
  OpenLogger log_;
  DeviceCrypto crypto_;  // sealing under send_mutex_, opening on the reader
  std::mutex send_mutex_;
  std::mutex channels_mutex_;
  std::map<uint16_t, std::shared_ptr<DeviceChannel>> channels_;
  std::atomic<bool> ending_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> silent_{false};
  std::thread reader_;
};

}  // namespace p2p
