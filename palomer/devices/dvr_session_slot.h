// One channel slot of a DVR session (private to the session's sources): the
// live picture every session keeps per channel, the stream header the
// device sends first, the stream's and the recording's state.
#pragma once

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "recording_files/stream_recording.h"
#include "devices/channel_slot.h"
#include "devices/dvr_session.h"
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
};
