#include "core/ptz/ptz_commands.h"

#include <cctype>

namespace palomer {

namespace {

using G = PtzButton::Group;

const PtzButton kButtons[] = {
    {kPtzUp, G::kMove, "PTZ_UP", 1, 4097, 0, 0, false},
    {kPtzLeft, G::kMove, "PTZ_LEFT", 7, 4099, 0, 0, false},
    {kPtzDown, G::kMove, "PTZ_DOWN", 5, 4098, 0, 0, false},
    {kPtzRight, G::kMove, "PTZ_RIGHT", 3, 4100, 0, 0, false},
    {kPtzIrisAdd, G::kMove, "PTZ_IRISADD", 13, 4106, 0, 0, false},
    {kPtzIrisDec, G::kMove, "PTZ_IRISDEC", 14, 4105, 0, 0, false},
    {kPtzZoomAdd, G::kMove, "PTZ_ZOOMADD", 9, 4104, 0, 0, false},
    {kPtzZoomDec, G::kMove, "PTZ_ZOOMDEC", 10, 4103, 0, 0, false},
    {kPtzFocusAdd, G::kMove, "PTZ_FOCUSADD", 12, 4102, 0, 0, false},
    {kPtzFocusDec, G::kMove, "PTZ_FOCUSDEC", 11, 4101, 0, 0, false},
    {kPtzPresetCall, G::kPreset, "PTZ_PRESETCALL", 17, kCameraPresetCommand, kCameraPresetCall, 0, false},
    {kPtzPresetSet, G::kPreset, "PTZ_PRESETSET", 15, kCameraPresetCommand, kCameraPresetSet, 0, false},
    // The DVR path takes no preset action; 3 rides along unused.
    {kPtzPresetClear, G::kPreset, "PTZ_PRESETCLEAR", 16, kCameraPresetCommand, kCameraPresetClear, 0, false},
    {kPtzContrastUp, G::kColour, "DUIBIDUUP", 0, 0, 0, 2, true},
    {kPtzContrastDown, G::kColour, "DUIBIDUDOWN", 0, 0, 0, -2, true},
    {kPtzBrightnessUp, G::kColour, "BRI_UP", 0, 0, 0, 5, false},
    {kPtzBrightnessDown, G::kColour, "BRI_DOWN", 0, 0, 0, -5, false},
};

}  // namespace

const PtzButton* FindPtzButton(int id) {
  for (const PtzButton& b : kButtons)
    if (b.id == id) return &b;
  return nullptr;
}

PtzStep PtzStepFor(const PtzButton& button, int state, int window_kind, int preset) {
  PtzStep s;
  const bool dvr = window_kind == kPtzWindowDvr;
  if (!dvr && window_kind != kPtzWindowCamera) return s;
  const bool press = state == kPtzPressed;
  switch (button.group) {
    case G::kMove:
      s.type = PtzStep::Type::kPtz;
      s.code = press ? (dvr ? button.dvr_code : button.camera_code) : (dvr ? kDvrPtzStop : kCameraPtzStop);
      s.value = preset;
      return s;
    case G::kPreset:
      if (!press) return s;
      s.type = PtzStep::Type::kPtz;
      s.code = dvr ? button.dvr_code : button.camera_code;
      s.value = preset;
      s.camera_action = dvr ? (button.id == kPtzPresetClear ? 3 : 0) : button.camera_action;
      return s;
    case G::kColour:
      if (!press) return s;
      if (!dvr) {
        s.type = PtzStep::Type::kReminder;
        return s;
      }
      s.type = button.contrast ? PtzStep::Type::kContrast : PtzStep::Type::kBrightness;
      s.step = button.picture_step;
      return s;
  }
  return s;
}

PresetInput ParsePresetNumber(const std::string& text) {
  PresetInput in;
  std::size_t i = 0, end = text.size();
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == end) {
    in.error = PresetInput::Error::kNotNumber;
    return in;
  }
  long long value = 0;
  bool overflow = false;
  for (; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isdigit(c)) {
      in.error = PresetInput::Error::kNotNumber;
      return in;
    }
    if (value < 1000000) value = value * 10 + (c - '0');
    else overflow = true;
  }
  if (negative) value = -value;
  if (overflow || value < kPresetMin || value > kPresetMax) {
    in.error = PresetInput::Error::kOutOfRange;
    return in;
  }
  in.value = static_cast<int>(value);
  return in;
}

}  // namespace palomer
