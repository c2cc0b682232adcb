// The four colour sliders (hue, saturation, contrast, brightness, each
// 0..100 with its number beside it) that the camera image page and the NVR
// colour page share, and the colour record they show. The record keeps
// each value as a 32-bit word; a value beyond the slider's range shows at
// its end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

class CLabel;
class QSlider;
class QWidget;

namespace palomer::config {

class CIpcConfigPage;

inline constexpr unsigned kColourRecordSize = 32;

class ColourSliders {
 public:
  enum Value { kHue, kSaturation, kContrast, kBrightness, kValueCount };
  static constexpr std::size_t kValueAt[kValueCount] = {8, 12, 16, 20};

  struct Row {
    Value value;
    const char* key;  // caption
  };
  // Rows top to bottom from `top_dlu`; `moved` is told of a slider the
  // operator moved (not of one the page set).
  ColourSliders(CIpcConfigPage* page, const std::array<Row, kValueCount>& rows, int top_dlu,
                std::function<void(Value, int)> moved);

  // The sliders and numbers from a record.
  void Show(const std::uint8_t* record);
  // Every slider (and its number) to one position, without telling.
  void SetAll(int position);
  QSlider* Slider(Value v) const { return sliders_[v]; }
  CLabel* Number(Value v) const { return numbers_[v]; }
  static std::int32_t Get(const std::uint8_t* record, Value v);
  static void Put(std::uint8_t* record, Value v, std::int32_t value);

 private:
  std::array<QSlider*, kValueCount> sliders_{};
  std::array<CLabel*, kValueCount> numbers_{};
};

}  // namespace palomer::config
