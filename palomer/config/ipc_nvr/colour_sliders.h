// The four colour sliders (hue, saturation, contrast, brightness, each
// 0..100 with its number beside it) that the camera image page and the NVR
// colour page share, and the colour record they show (its values in the
// order of Value); a value beyond the slider's range shows at its end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "devices/records/ipc_records.h"

class CLabel;
class QSlider;
class QWidget;

namespace palomer::config {

class CIpcConfigPage;

class ColourSliders {
 public:
  enum Value { kHue, kSaturation, kContrast, kBrightness, kValueCount };
  using Record = devices::records::ipc::ColourCfg;

  struct Row {
    Value value;
    const char* key;  // caption
  };
  // Rows top to bottom from `top_dlu`; `moved` is told of a slider the
  // operator moved (not of one the page set).
  ColourSliders(CIpcConfigPage* page, const std::array<Row, kValueCount>& rows, int top_dlu,
                std::function<void(Value, int)> moved);

  // The sliders and numbers from a record.
  void Show(const Record& record);
  // Every slider (and its number) to one position, without telling.
  void SetAll(int position);
  QSlider* Slider(Value v) const { return sliders_[v]; }
  CLabel* Number(Value v) const { return numbers_[v]; }
  static std::int32_t Get(const Record& record, Value v) { return record.values[v]; }
  static void Put(Record& record, Value v, std::int32_t value) { record.values[v] = value; }

 private:
  std::array<QSlider*, kValueCount> sliders_{};
  std::array<CLabel*, kValueCount> numbers_{};
};

}  // namespace palomer::config
