// What each button of the PTZ pad sends on press and release, to a DVR
// window and to a camera window, and the check of the preset number.
#include <gtest/gtest.h>

#include "core/ptz/ptz_commands.h"

namespace palomer {
namespace {

using T = PtzStep::Type;

PtzStep Ptz(int code, int value, int action = 0) { return {T::kPtz, code, value, action, 0}; }
PtzStep Picture(T type, int step) { return {type, 0, 0, 0, step}; }
const PtzStep kNothing{};

TEST(PtzCommands, EveryButtonPressAndReleaseOnDvrAndCamera) {
  const int n = 37;  // the preset number
  const struct {
    int id;
    const char* log_key;
    PtzStep dvr_press, dvr_release, camera_press, camera_release;
  } cases[] = {
      {1406, "PTZ_UP", Ptz(1, n), Ptz(0, n), Ptz(4097, n), Ptz(4107, n)},
      {1407, "PTZ_LEFT", Ptz(7, n), Ptz(0, n), Ptz(4099, n), Ptz(4107, n)},
      {1408, "PTZ_DOWN", Ptz(5, n), Ptz(0, n), Ptz(4098, n), Ptz(4107, n)},
      {1409, "PTZ_RIGHT", Ptz(3, n), Ptz(0, n), Ptz(4100, n), Ptz(4107, n)},
      {1411, "PTZ_IRISADD", Ptz(13, n), Ptz(0, n), Ptz(4106, n), Ptz(4107, n)},
      {1412, "PTZ_IRISDEC", Ptz(14, n), Ptz(0, n), Ptz(4105, n), Ptz(4107, n)},
      {1413, "PTZ_ZOOMADD", Ptz(9, n), Ptz(0, n), Ptz(4104, n), Ptz(4107, n)},
      {1414, "PTZ_ZOOMDEC", Ptz(10, n), Ptz(0, n), Ptz(4103, n), Ptz(4107, n)},
      {1415, "PTZ_FOCUSADD", Ptz(12, n), Ptz(0, n), Ptz(4102, n), Ptz(4107, n)},
      {1416, "PTZ_FOCUSDEC", Ptz(11, n), Ptz(0, n), Ptz(4101, n), Ptz(4107, n)},
      {1417, "PTZ_PRESETCALL", Ptz(17, n), kNothing, Ptz(290, n, 2), kNothing},
      {1418, "PTZ_PRESETSET", Ptz(15, n), kNothing, Ptz(290, n, 1), kNothing},
      {1419, "PTZ_PRESETCLEAR", Ptz(16, n, 3), kNothing, Ptz(290, n, 0), kNothing},
      {1420, "DUIBIDUUP", Picture(T::kContrast, 2), kNothing, Picture(T::kReminder, 0), kNothing},
      {1423, "DUIBIDUDOWN", Picture(T::kContrast, -2), kNothing, Picture(T::kReminder, 0), kNothing},
      {1421, "BRI_UP", Picture(T::kBrightness, 5), kNothing, Picture(T::kReminder, 0), kNothing},
      {1424, "BRI_DOWN", Picture(T::kBrightness, -5), kNothing, Picture(T::kReminder, 0), kNothing},
  };
  for (const auto& c : cases) {
    const PtzButton* b = FindPtzButton(c.id);
    ASSERT_NE(b, nullptr) << c.id;
    EXPECT_STREQ(b->log_key, c.log_key);
    EXPECT_EQ(PtzStepFor(*b, kPtzPressed, kPtzWindowDvr, n), c.dvr_press) << c.id;
    EXPECT_EQ(PtzStepFor(*b, kPtzReleased, kPtzWindowDvr, n), c.dvr_release) << c.id;
    EXPECT_EQ(PtzStepFor(*b, kPtzPressed, kPtzWindowCamera, n), c.camera_press) << c.id;
    EXPECT_EQ(PtzStepFor(*b, kPtzReleased, kPtzWindowCamera, n), c.camera_release) << c.id;
    // A window of another kind (or none) gets nothing.
    for (int kind : {-1, 1, 3})
      for (int state : {kPtzPressed, kPtzReleased}) EXPECT_EQ(PtzStepFor(*b, state, kind, n), kNothing);
  }
}

TEST(PtzCommands, OtherControlNumbersAreNoButtons) {
  for (int id : {0, 1405, 1410, 1422, 1425, 1442, 1423 + 100}) EXPECT_EQ(FindPtzButton(id), nullptr) << id;
}

TEST(PtzCommands, PresetNumberInput) {
  using E = PresetInput::Error;
  const struct {
    const char* text;
    E error;
    int value;
  } cases[] = {
      {"0", E::kNone, 0},        {"256", E::kNone, 256},     {" 12 ", E::kNone, 12},   {"+7", E::kNone, 7},
      {"007", E::kNone, 7},      {"-0", E::kNone, 0},        {"257", E::kOutOfRange, 0}, {"300", E::kOutOfRange, 0},
      {"-1", E::kOutOfRange, 0}, {"99999999999999", E::kOutOfRange, 0},
      {"", E::kNotNumber, 0},    {"  ", E::kNotNumber, 0},   {"abc", E::kNotNumber, 0}, {"1 2", E::kNotNumber, 0},
      {"12x", E::kNotNumber, 0}, {"-", E::kNotNumber, 0},    {"0x10", E::kNotNumber, 0}, {"1.5", E::kNotNumber, 0},
  };
  for (const auto& c : cases) {
    const PresetInput in = ParsePresetNumber(c.text);
    EXPECT_EQ(in.error, c.error) << '"' << c.text << '"';
    if (c.error == E::kNone) {
      EXPECT_EQ(in.value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace palomer
