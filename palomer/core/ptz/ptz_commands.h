// The PTZ pad of the side panel as commands: for each of its seventeen
// buttons, what a press and a release send to a DVR channel and to a camera
// channel (action codes, value, preset action), the picture steps a DVR
// window takes, and the text written to the operation log for a press.
// Also the check of the preset number the operator types.
#pragma once

#include <optional>
#include <string>

namespace palomer {

// Control numbers of the pad.
enum PtzControlId {
  kPtzUp = 1406, kPtzLeft = 1407, kPtzDown = 1408, kPtzRight = 1409,
  kPtzPresetEdit = 1410,
  kPtzIrisAdd = 1411, kPtzIrisDec = 1412, kPtzZoomAdd = 1413, kPtzZoomDec = 1414,
  kPtzFocusAdd = 1415, kPtzFocusDec = 1416,
  kPtzPresetCall = 1417, kPtzPresetSet = 1418, kPtzPresetClear = 1419,
  kPtzContrastUp = 1420, kPtzBrightnessUp = 1421, kPtzContrastDown = 1423, kPtzBrightnessDown = 1424,
  kPtzColourLabel = 1442,
};

// Press and release notices of a pad button.
inline constexpr int kPtzPressed = 0;
inline constexpr int kPtzReleased = 1;

// Stop codes sent on release of a movement or lens button.
inline constexpr int kDvrPtzStop = 0;
inline constexpr int kCameraPtzStop = 4107;
// The camera's preset-table command and its preset actions.
inline constexpr int kCameraPresetCommand = 290;
inline constexpr int kCameraPresetClear = 0;
inline constexpr int kCameraPresetSet = 1;
inline constexpr int kCameraPresetCall = 2;

// The range of the preset number.
inline constexpr int kPresetMin = 0;
inline constexpr int kPresetMax = 256;

// Window kinds of the grid.
inline constexpr int kPtzWindowDvr = 0;
inline constexpr int kPtzWindowCamera = 2;

struct PtzButton {
  enum class Group { kMove, kPreset, kColour };
  int id;
  Group group;
  const char* log_key;  // event text of the log line, never translated
  int dvr_code;         // movement/preset: DVR action code on press
  int camera_code;      // movement/preset: camera action code on press
  int camera_action;    // preset: camera preset action
  int picture_step;     // colour: the step of the window's value
  bool contrast;        // colour: contrast (else brightness)
};

// The button of a control number; null for any other number.
const PtzButton* FindPtzButton(int id);

// What one notice of a button does on a window of a given kind.
struct PtzStep {
  enum class Type {
    kNothing,     // nothing is sent or changed
    kPtz,         // the window's PTZ action (code, value, camera action)
    kBrightness,  // the window's brightness changes by `step`
    kContrast,    // the window's contrast changes by `step`
    kReminder,    // a camera window: picture adjustment is for DVRs only
  };
  Type type = Type::kNothing;
  int code = 0;
  int value = 0;
  int camera_action = 0;
  int step = 0;
  bool operator==(const PtzStep&) const = default;
};

// The step of a press or release (`state`) of `button` on a window of
// `window_kind` (0 DVR, 2 camera; anything else does nothing) with the
// preset number `preset`.
PtzStep PtzStepFor(const PtzButton& button, int state, int window_kind, int preset);

// The preset number as typed: a whole decimal number with optional blanks
// around and a sign.
struct PresetInput {
  enum class Error { kNone, kNotNumber, kOutOfRange };
  Error error = Error::kNone;
  int value = 0;  // valid when error is kNone
};
PresetInput ParsePresetNumber(const std::string& text);

}  // namespace palomer
