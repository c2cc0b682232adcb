// The device sessions of the electronic map's video windows: each window
// opens a session of its own, which shows one channel, takes snapshots and
// records it. They are the live-view sessions (CDevice, CDeviceIpcam) with
// the map's differences:
//  - a DVR map channel always starts with the sub-stream words (1, 0) and a
//    camera map channel always with stream kind 1, whatever stream choice
//    the channel entry holds;
//  - a channel at or above the session's channel count opens nothing and
//    fails;
//  - one record start makes one file (no hourly rotation, no schedule);
//  - a DVR records only when its capability word grants local recording; a
//    camera session keeps the rights of its login and tests right 0x20
//    before a snapshot or a recording;
//  - no alarms: the DVR session subscribes none and the camera's channel
//    streams pass none on; no talk, PTZ or configuration.
// Deleting a session ends its channel, recording and reconnect worker and
// closes the device (DVR) or logs out (camera).
#pragma once

#include <memory>
#include <string>
#include <vector>

class CDevice;
class CDeviceIpcam;

class CDeviceMap {
 public:
  // Takes the opened device's session (made without an alarm subscription).
  explicit CDeviceMap(std::unique_ptr<CDevice> device);
  ~CDeviceMap();
  CDeviceMap(const CDeviceMap&) = delete;
  CDeviceMap& operator=(const CDeviceMap&) = delete;

  // 0 opened; -1 for a channel outside the count; else the stream start's status.
  int OpenChannel(void* window, int channel, int stream_choice, const std::string& user,
                  const std::string& password);
  // Ends recording and live view of the channel. False out of range.
  bool CloseChannel(int channel);
  // True when recording started (or ran already); false without the
  // local-recording capability, out of range or on a channel not shown.
  bool StartLocalRecord(int channel);
  bool StopRecord(int channel);
  bool IsRecording(int channel) const;
  bool IsLive(int channel) const;
  // The channel's last picture as bottom-up B, G, R rows.
  bool CaptureImage(int channel, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height);
  std::string GetAddress() const;
  int GetChannelCount() const;
  std::string RecordFilePath(int channel) const;
  CDevice& Device() const { return *device_; }

 private:
  std::unique_ptr<CDevice> device_;
};

class CDeviceIpcamMap {
 public:
  // Takes the logged-in camera's session; the login ends with this object.
  explicit CDeviceIpcamMap(std::unique_ptr<CDeviceIpcam> camera);
  ~CDeviceIpcamMap();
  CDeviceIpcamMap(const CDeviceIpcamMap&) = delete;
  CDeviceIpcamMap& operator=(const CDeviceIpcamMap&) = delete;

  // 0 opened; -1 for a channel outside the count or a stream that did not start.
  int OpenChannel(void* window, int channel, int stream_choice, const std::string& user,
                  const std::string& password);
  void CloseChannel(int channel);
  // Right 0x20 needed (else the permission message through the session host).
  bool StartRecord(int channel);
  bool StopRecord(int channel);
  bool IsRecording(int channel) const;
  bool IsLive(int channel) const;
  bool CaptureImage(int channel, std::vector<unsigned char>* pixels, unsigned* width, unsigned* height);
  std::string GetAddress() const;
  int GetChannelCount() const;
  std::string RecordFilePath(int channel) const;
  CDeviceIpcam& Camera() const { return *camera_; }

 private:
  std::unique_ptr<CDeviceIpcam> camera_;
};
