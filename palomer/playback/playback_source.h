// The recordings of one connected device as the playback window reaches
// them, the same way for both device libraries: the month's calendar, the
// day's file list, playback of a time span, and the download of a file.
// DvrPlaybackSource serves a DVR or NVR session of the device network
// library, CameraPlaybackSource an NVR session of the camera network
// library. No GUI toolkit: the window calls the device operations on its
// worker thread; the data arrive on the libraries' threads through the
// target interfaces below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playback/playback_records.h"

namespace palomer {
class DeviceSession;
}

namespace palomer::playback {

// Where the bytes of a playback go. Called on a library thread; length -1
// (with no data) is the device's end marker.
class PlaybackDataTarget {
 public:
  virtual void OnPlaybackData(const char* data, int length) = 0;

 protected:
  ~PlaybackDataTarget() = default;
};

// What ended a download, as far as its library tells: the device (it
// closed the connection, or the library does not say), nothing arriving
// for the library's receive wait, or a stop on this side.
struct DownloadEnd {
  enum class Cause { kDevice, kSilence, kStopped };
  Cause cause = Cause::kDevice;
  int wait_seconds = 0;  // kSilence: the wait that passed without a byte
};

// Where the blocks of a download go. Called on a library thread: every
// block of bytes (total is the file's size as the device announced it, 0
// when it announced none), then once the end.
class DownloadDataTarget {
 public:
  virtual void OnFileData(int length, std::uint64_t total, const char* data) = 0;
  virtual void OnFileEnd(const DownloadEnd& end) = 0;

 protected:
  ~DownloadDataTarget() = default;
};

// Why a download did not start: the language text of the reason and, for a
// text that takes one, the value it shows (a status code).
struct StartFailure {
  std::string key;
  std::string value;
};

// What a playback asks the device for.
struct PlaybackRequest {
  RecordingRow row;  // name, times, type and channel mask of the recording
  int channel = 0;   // the 0-based channel index (DVR)
  Date date;         // the day of the recording
};

class PlaybackSource {
 public:
  enum Kind { kDvr = 0, kCamera = 2 };
  virtual ~PlaybackSource() = default;

  virtual Kind kind() const = 0;
  virtual std::string Address() const = 0;
  virtual int ChannelCount() const = 0;
  // The code the download's AVI writer is given (the DVR's stream-type
  // code, the camera session's kind code).
  virtual std::uint32_t WriterCode() const = 0;
  // The play mode of the media library's file decoder.
  virtual int MediaMode() const = 0;
  // The media library's channel argument of the playing calls for a row.
  // (The sound calls take the channels the file player reports for the
  // file it plays.)
  virtual int PlayChannel(const RecordingRow& row, int channel_index) const = 0;

  // The playback date the calendar and the file list share (in the session).
  virtual Date GetPlaybackDate() const = 0;
  virtual void SetPlaybackDate(const Date& date) = 0;

  // ---- device operations (the window's worker thread) ----
  // The day mask of a month (bit d - 1: day d has recordings); 0 or the
  // library's status.
  virtual int Calendar(int year, int month, std::uint32_t* day_mask) = 0;
  // The recordings of one day for a channel mask and a type choice of the
  // file list's filter, copied out of the library's list.
  virtual int Search(const Date& day, std::uint32_t channel_mask, int type_choice,
                     std::vector<RecordingRow>* rows) = 0;
  // Opens a playback session whose bytes go to `target`; null on failure.
  virtual void* StartPlayback(const PlaybackRequest& request, PlaybackDataTarget* target) = 0;
  // Ends it; no data callback of it runs after this returns.
  virtual void StopPlayback(void* session) = 0;
  // Starts the download of a file by its device name; 0 or the status.
  virtual int StartDownload(const std::string& name, DownloadDataTarget* target) = 0;
  // What a non-zero status of StartDownload means to the operator.
  virtual StartFailure DownloadStartFailure(int status) const = 0;
  // Stops a running download (its end block arrives first) and removes the
  // data callback.
  virtual void StopDownload() = 0;
};

// The source of a session's library; the session must outlive the source.
std::unique_ptr<PlaybackSource> MakePlaybackSource(DeviceSession& session);

}  // namespace palomer::playback
