// What the screenshot runs of the remote configuration window share: a
// device list with a simulated camera and NVR under one area, and pictures
// of windows kept under the screenshot folder.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace palomer::test {

inline constexpr int kScreensCameraId = 1, kScreensNvrId = 2;

// Writes list.dat in the current folder: "Camera" (1 channel) and "NVR"
// (4 channels) on 127.0.0.1 at their ports, logged in as `user` with the
// password "admin".
bool WriteCameraAndNvrList(std::uint16_t camera_port, std::uint16_t nvr_port, const std::string& user = "admin");

// Grabs `w` into <screenshot folder>/<folder>/<name>.png once it has drawn.
bool SaveShot(QWidget* w, const std::string& folder, const std::string& name);

}  // namespace palomer::test
