// Captions fitted to their controls: a caption wider than its control is
// drawn smaller until none of it is cut off, a short one keeps its size, and
// the font never goes below the smallest size.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontInfo>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <memory>

#include "ui/caption_fit.h"
#include "ui/label.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

const QColor kInk(255, 0, 0);

struct Kind {
  const char* name;
  std::function<QWidget*(const QString&)> make;
  bool centred;  // a push button's text is centred, so it is cut on both sides
};

const Kind kKinds[] = {
    {"label", [](const QString& t) { return new CLabel(t); }, false},
    {"check box", [](const QString& t) { return new QCheckBox(t); }, false},
    {"radio button", [](const QString& t) { return new QRadioButton(t); }, false},
    {"push button", [](const QString& t) { return new QPushButton(t); }, true},
};

// The control at `width` with its text in red, `size` pixels high.
std::unique_ptr<QWidget> Make(const Kind& kind, const QString& text, int width, int size = 13) {
  std::unique_ptr<QWidget> w(kind.make(text));
  QPalette p = w->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) p.setColor(role, kInk);
  w->setPalette(p);
  if (auto* label = dynamic_cast<CLabel*>(w.get())) {
    label->SetTextColor(kInk);
    label->SetFontSize(size);
  } else {
    QFont f = w->font();
    f.setPixelSize(size);
    w->setFont(f);
  }
  w->setGeometry(0, 0, width, 24);
  return w;
}

// How many columns the text's ink spans as drawn.
int InkWidth(QWidget& w) {
  const QImage image = test::Render(w);
  int left = -1, right = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y) {
      const QColor c = test::Pixel(image, x, y);
      if (c.red() - std::max(c.green(), c.blue()) > 80) {
        if (left < 0) left = x;
        right = x;
        break;
      }
    }
  return left < 0 ? 0 : right - left + 1;
}

// How many columns the text spans in a control wide enough for all of it.
int WholeInkWidth(const Kind& kind, const QString& text, int size) {
  auto wide = Make(kind, text, 600, size);
  return InkWidth(*wide);
}

int PixelSize(const QWidget& w) { return QFontInfo(w.font()).pixelSize(); }

TEST(FitCaption, ALongCaptionIsDrawnSmallerUntilNoneIsCutOff) {
  const QString text = QStringLiteral("Playback and download");
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    auto w = Make(kind, text, 130);
    // Unfitted, part of the caption is cut off.
    ASSERT_LT(InkWidth(*w), WholeInkWidth(kind, text, 13) - 4);

    const int size = FitCaption(w.get());
    EXPECT_LT(size, 13);
    EXPECT_GE(size, kSmallestCaptionSize);
    EXPECT_EQ(PixelSize(*w), size);
    EXPECT_EQ(InkWidth(*w), WholeInkWidth(kind, text, size));
  }
}

TEST(FitCaption, ShortCaptionsNarrowAndUnplacedControls) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    auto fits = Make(kind, QStringLiteral("Set"), 130);
    EXPECT_EQ(FitCaption(fits.get()), 13);
    EXPECT_EQ(PixelSize(*fits), 13);
    // No room to fit in: the smallest size, no smaller.
    auto narrow = Make(kind, QStringLiteral("Playback and download"), 40);
    EXPECT_EQ(FitCaption(narrow.get()), kSmallestCaptionSize);
    EXPECT_EQ(FitCaption(narrow.get(), 7), 7);
    // A control without a place yet keeps its size.
    auto unplaced = Make(kind, QStringLiteral("Playback and download"), 0);
    EXPECT_EQ(FitCaption(unplaced.get()), 13);
  }
  // A label's own size follows, so a later restyle keeps the fitted size.
  CLabel label(QStringLiteral("Daylight saving time"));
  label.SetFontSize(14);
  label.setGeometry(0, 0, 100, 20);
  const int size = FitCaption(&label);
  EXPECT_EQ(label.FontHeight(), -size);
  label.SetFontBold(true);
  EXPECT_EQ(PixelSize(label), size);
  EXPECT_EQ(FitCaption(nullptr), 0);
}

}  // namespace
}  // namespace palomer::ui
