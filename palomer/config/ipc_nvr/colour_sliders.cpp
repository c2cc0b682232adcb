/*
 * Builds a caption, slider and number for each colour value and keeps them indexed by value,
 * whatever order the rows have on screen. A user's move updates the number and then calls the
 * page's callback; Show and SetAll change the same widgets without it.
 */
#include "config/ipc_nvr/colour_sliders.h"

#include <QSignalBlocker>
#include <QSlider>

#include "config/page/ipc_config_page.h"
#include "ui/label.h"
#include "ui/pub_skin.h"

namespace palomer::config {

ColourSliders::ColourSliders(CIpcConfigPage* page, const std::array<Row, kValueCount>& rows, int top_dlu,
                             std::function<void(Value, int)> moved) {
  int y = top_dlu;
  for (const Row& row : rows) {
    page->AddLabel(row.key, QRect(30, y, 70, 14));
    auto* slider = new QSlider(Qt::Horizontal, page);
    slider->setRange(0, 100);
    slider->setGeometry(CIpcConfigPage::Dlu(105, y, 180, 14));
    auto* number = new CLabel(page);
    number->SetBkColor(palomer::ui::kLabelBackground).SetTextColor(palomer::ui::kLabelText);
    number->setGeometry(CIpcConfigPage::Dlu(290, y, 30, 14));
    const Value v = row.value;
    QObject::connect(slider, &QSlider::valueChanged, page, [number, moved, v](int position) {
      number->SetText(QString::number(position));
      if (moved) moved(v, position);
    });
    // The rows must name every value once, because Show and SetAll use all the entries without a
    // null test.
    sliders_[v] = slider;
    numbers_[v] = number;
    y += 30;
  }
}

void ColourSliders::Show(const Record& record) {
  for (int v = 0; v < kValueCount; ++v) {
    const std::int32_t value = Get(record, static_cast<Value>(v));
    // Blocking also stops the handler that writes the number, so it is set by hand below. A value
    // of 130 puts the slider at 100 but shows 130.
    const QSignalBlocker block(sliders_[v]);
    sliders_[v]->setValue(value);
    numbers_[v]->SetText(QString::number(value));
  }
}

void ColourSliders::SetAll(int position) {
  for (int v = 0; v < kValueCount; ++v) {
    const QSignalBlocker block(sliders_[v]);
    sliders_[v]->setValue(position);
    numbers_[v]->SetText(QString::number(position));
  }
}

}  // namespace palomer::config
