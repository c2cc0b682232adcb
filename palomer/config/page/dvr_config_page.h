// CDvrConfigPage: a page of a DVR or NVR of the device network library. It
// holds the DVR session the window hands over; its calls are the library's
// configuration calls with the session's login handle, made through the
// window's call worker. The DVR video page answers UpdateVideoStandard,
// which the window calls after the system page wrote the video standard.
#pragma once

#include <cstdint>

#include "config/page/config_page.h"

class CDevice;

namespace palomer::config {

class CDvrConfigPage : public CConfigPage {
  Q_OBJECT

 public:
  using CConfigPage::CConfigPage;

  void SetSession(DeviceSession* session) override;
  bool HasSession() const override { return session_ != nullptr; }
  CDevice* Session() const { return session_; }

  // Reads the video standard again (the video page); nothing elsewhere.
  virtual void UpdateVideoStandard() {}

 protected:
  // Whether the session's capability word allows writing (bit of value 8):
  // the write buttons show only then.
  bool CanWrite() const;

 private:
  CDevice* session_ = nullptr;
};

}  // namespace palomer::config
