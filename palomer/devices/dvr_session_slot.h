// One channel slot of a DVR session (private to the session's sources): the
// live picture every session keeps per channel, the stream header the
// device sends first, the stream's and the recording's state; and what the
// attempts of the session's reconnect workers and alarm watch hold, which
// may outlive the session.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "recording_files/stream_recording.h"
#include "devices/channel_slot.h"
#include "devices/dvr_session.h"
#include "devices/object_link.h"
#include "devices/reconnect_worker.h"

struct CDevice::Slot : palomer::devices::ChannelSlot {
  // live_lock guards the stream-header cache too.
  unsigned char header[kStreamHeaderSize] = {};
  int header_count = 0;
  // Guards the writer and the recording fields below it.
  std::mutex record_lock;

  std::atomic<bool> streaming{false};    // the session started the channel's stream
  std::atomic<bool> stream_sound{false};
  std::atomic<bool> manual{false};       // manual recording
  std::atomic<bool> schedule{false};     // schedule recording
  std::atomic<bool> lost{false};         // the stream is lost and being restarted
  std::atomic<bool> paused{false};       // recording waits for room on its drive

  std::unique_ptr<palomer::recording_files::StreamRecording> writer;
  bool header_written = false;
  std::time_t record_start = 0;
  std::string record_root;     // the record folder when the recording began
  std::string record_address;  // the device's folder name then (empty: the address)
  bool next_file_failed = false;  // the host was told that the next file could not be made
  int start_error = 0;            // why the last manual start made no file (errno)
  // The recording waits after a failed write: the first bytes of its next
  // file that reach the drive are told to the host.
  bool wrote_since_fault = true;

  palomer::devices::ReconnectWorker reconnect;

  // The session's own starts of the channel's stream, shared with the
  // reconnect attempts: the lock orders their library calls on the channel
  // against those starts (an attempt holds it only for calls that do not
  // wait on the device), and the count tells an attempt that returns after
  // its stop whether the stream it started is still its own to stop.
  struct Starts {
    std::mutex lock;
    std::uint64_t count = 0;  // under lock
  };
  const std::shared_ptr<Starts> starts = std::make_shared<Starts>();

  // What the reconnect attempts reach the session through; cut and
  // replaced when the stream stops.
  std::shared_ptr<palomer::devices::ObjectLink<CDevice>> Link() const {
    std::lock_guard<std::mutex> lock(link_lock);
    return link;
  }
  void SetLink(std::shared_ptr<palomer::devices::ObjectLink<CDevice>> next) {
    std::lock_guard<std::mutex> lock(link_lock);
    link = std::move(next);
  }

 private:
  mutable std::mutex link_lock;
  std::shared_ptr<palomer::devices::ObjectLink<CDevice>> link;
};

struct CDevice::ReconnectTarget {
  QZ_DVR_NET_HANDLE device = nullptr;
  int channel = 0;
  std::shared_ptr<palomer::devices::ObjectLink<CDevice>> link;
  std::shared_ptr<Slot::Starts> starts;
  std::shared_ptr<AlarmLine> alarms;
  void* alarm_user = nullptr;  // the session as the subscription's user value
};

struct CDevice::AlarmLine {
  // Orders the subscription's library calls (the alarm watch's, the
  // renewals, the unsubscription); held across them, never by a stop.
  std::mutex calls;
  std::atomic<bool> subscribed{false};
  std::atomic<QZ_DVR_NET_ALARM_CALLBACK> callback{nullptr};
  std::atomic<bool> stale{false};  // a stream was lost since the subscription was made
  std::atomic<bool> lost{false};   // the device does not take the subscription
};

struct CDevice::AlarmTarget {
  QZ_DVR_NET_HANDLE device = nullptr;
  std::shared_ptr<AlarmLine> line;
  void* user = nullptr;  // the session as the subscription's user value
  std::shared_ptr<palomer::devices::ObjectLink<CDevice>> link;  // the host hears through it
};
