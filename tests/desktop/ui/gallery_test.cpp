// The gallery: every control in each of its looks, kept as PNG files under
// the build folder (screenshots/ui/gallery/) with one contact sheet of all
// of them (gallery.png) for a person to look at. A few pixel probes check
// the house colours on the way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>

#include <memory>
#include <utility>
#include <vector>

#include "ui/anger_btn.h"
#include "ui/bitmap_slider.h"
#include "ui/bmp_button.h"
#include "ui/color_tab_ctrl.h"
#include "ui/colour_button.h"
#include "ui/drop_button.h"
#include "ui/file_list_ctrl.h"
#include "ui/hex_edit.h"
#include "ui/label.h"
#include "ui/led_button.h"
#include "ui/menu_x.h"
#include "ui/pro_slider_ctrl.h"
#include "ui/pub_skin.h"
#include "ui/resource_images.h"
#include "ui/style_button.h"
#include "ui/tooltip_ex.h"
#include "ui/ui_texts.h"
#include "ui/video_static.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

using test::Near;
using test::Pixel;

// Renders the controls one after another and collects the pictures under their names. The test
// puts each control into a state with simulated mouse events or setters and hands it to the
// collector, which saves the picture as its own file and keeps a copy in order. Once the last
// control is done, the copies are drawn onto one contact sheet in the order they were added.
// Because a widget is rendered at the moment it is added, the state must be set before that call
// and may change freely afterwards.
class Gallery {
 public:
  void Add(const QString& name, const QImage& image) {
    // The prefix puts single pictures in a gallery subfolder, apart from the sheet, which is saved
    // later under the bare name "gallery".
    test::Keep(image, QStringLiteral("gallery/") + name);
    shots_.emplace_back(name, image);
  }
  void Add(const QString& name, QWidget& widget) { Add(name, test::Render(widget)); }

  // All pictures in rows, each under its name, on the house's dark grey.
  QImage Sheet() const {
    const int columns = 6, cell = 200, caption = 16;
    // Rounds up, so a partly filled last row still counts: 7 pictures give (7 + 5) / 6 = 2 rows,
    // and 12 give 17 / 6 = 2.
    int rows = (int(shots_.size()) + columns - 1) / columns;
    // Each row is as tall as its tallest picture, capped at 300, so a row of small buttons takes
    // little space and one tall control cannot stretch the sheet.
    std::vector<int> heights(size_t(rows), 0);
    for (size_t i = 0; i < shots_.size(); ++i)
      heights[i / columns] = std::max(heights[i / columns], std::min(shots_[i].second.height(), 300));
    int total = 0;
    // The 12 extra pixels are spacing: a picture starts 4 below the 16-pixel caption band, which
    // leaves 8 before the next row. A row whose tallest picture is 20 high takes 48.
    for (int h : heights) total += h + caption + 12;
    QImage sheet(columns * cell, total, QImage::Format_ARGB32);
    sheet.fill(QColor(40, 44, 52));
    QPainter p(&sheet);
    int y = 0;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const size_t i = size_t(r * columns + c);
        // The last row may have fewer than six pictures; leaving the column loop here still lets y
        // advance for the row.
        if (i >= shots_.size()) break;
        p.setPen(QColor(198, 197, 200));
        p.drawText(QRect(c * cell + 4, y + 2, cell - 8, caption), Qt::AlignLeft | Qt::AlignVCenter,
                   shots_[i].first);
        const QImage& shot = shots_[i].second;
        // Crops and does not scale: at most 192 by 300 pixels from the top left corner are shown,
        // so pixels stay true and a wide control, such as the 300-pixel progress bar, loses its
        // right part on the sheet. Its own file is complete.
        p.drawImage(QPoint(c * cell + 4, y + caption + 4), shot,
                    QRect(0, 0, std::min(shot.width(), cell - 8), std::min(shot.height(), 300)));
      }
      y += heights[size_t(r)] + caption + 12;
    }
    return sheet;
  }

 private:
  std::vector<std::pair<QString, QImage>> shots_;
};

// Puts a control through its looks: normal, hover, pressed, disabled.
void Looks(Gallery& g, const QString& name, QWidget& w, QPoint at = {4, 4}) {
  // The order matters: hover comes before the press as with a real pointer, and release and leave
  // come before disabling, so the disabled picture carries no leftover of the pressed or hover
  // look. The control is enabled again at the end because callers go on using it.
  g.Add(name + QStringLiteral("_normal"), w);
  test::Enter(w, at);
  g.Add(name + QStringLiteral("_hover"), w);
  test::Press(w, at);
  g.Add(name + QStringLiteral("_pressed"), w);
  test::Release(w, at);
  test::Leave(w);
  w.setEnabled(false);
  g.Add(name + QStringLiteral("_disabled"), w);
  w.setEnabled(true);
}

TEST(Gallery, EveryControlInEachLook) {
  Gallery g;
  // Declared before the controls it parents, so they are destroyed first and detach themselves. In
  // the other order the host would try to delete children that live on the stack.
  test::Host host(QSize(1280, 700));
  QPalette dark = host.palette();
  dark.setColor(QPalette::Window, QColor(69, 81, 95));
  host.setPalette(dark);
  host.setAutoFillBackground(true);

  // Labels in the house look.
  CpubSkin skin;
  CLabel label(&host);
  label.setGeometry(10, 10, 180, 22);
  skin.ApplyLabelStyle(label, QStringLiteral("Device name"), HouseFontFace(), kLabelBackground,
                       kLabelText, true, kLabelFontSize);
  label.show();
  const QImage labelShot = test::Render(label);
  // A tolerance of 0 asks for the exact colour; the corner pixel is used because the caption does
  // not reach it.
  EXPECT_TRUE(Near(Pixel(labelShot, 1, 1), kLabelBackground, 0));
  g.Add(QStringLiteral("label_house"), labelShot);

  // Image buttons: the faces and the playback icons.
  struct Face {
    int id;
    QSize size;
    QColor back;
    const char* caption;
  } faces[] = {
      {569, {90, 25}, kButtonBackground, "Add"},       {567, {153, 23}, kButtonBackground, "Copy to"},
      {512, {73, 22}, kButtonBackground, "Search"},    {502, {72, 20}, kButtonBackground, "Login"},
      {445, {32, 33}, QColor(26, 33, 41), ""},         {574, {32, 33}, QColor(26, 33, 41), ""},
      {561, {32, 33}, QColor(26, 33, 41), ""},         {558, {24, 33}, QColor(26, 33, 41), ""},
      {556, {24, 33}, QColor(26, 33, 41), ""},         {554, {24, 33}, QColor(26, 33, 41), ""},
  };
  // The buttons all use the same spot on the host, which works because each one is destroyed at
  // the end of its pass, before the next is made.
  for (const Face& f : faces) {
    StyleButton b(&host);
    b.setGeometry(QRect(QPoint(10, 50), f.size));
    b.LoadImage(f.id, kPngType, f.back.red(), f.back.green(), f.back.blue());
    b.SetTextColor(kLabelText);
    b.setText(QString::fromUtf8(f.caption));
    b.show();
    Looks(g, QStringLiteral("image_button_%1").arg(f.id), b);
    const QImage normal = b.LookImage(StyleButton::Look::Normal);
    if (f.id == 445) {
      EXPECT_TRUE(Near(Pixel(normal, 0, 0), QColor(26, 33, 41), 0))
          << "the bar's colour shows through the icon's transparent corner";
    }
  }

  // Colour buttons: text buttons on the composed background, a picture
  // button, a PTZ pad button.
  QPixmap background(host.size());
  {
    // The inner block ends the painter before the pixmap is handed to the buttons or read back.
    QPainter p(&background);
    QLinearGradient grad(0, 0, 0, 700);
    grad.setColorAt(0, QColor(52, 62, 80));
    grad.setColorAt(1, QColor(24, 28, 36));
    p.fillRect(background.rect(), grad);
  }
  CButtonST text(&host), picture(&host);
  CButtonPTZ pad(&host);
  for (CCorlorButton* b : {static_cast<CCorlorButton*>(&text), static_cast<CCorlorButton*>(&picture),
                           static_cast<CCorlorButton*>(&pad)}) {
    b->SetFlat(true);
    b->SetTransparent(false);
    // The buttons get the address of the pixmap, so it is declared ahead of them and outlives
    // them.
    b->SetBackgroundSource(&background);
  }
  text.setGeometry(10, 100, 145, 36);
  text.setText(QStringLiteral("Device manager"));
  picture.setGeometry(170, 100, 40, 20);
  picture.SetBitmapResource(103);
  pad.setGeometry(230, 100, 40, 20);
  pad.SetBitmapResource(102);
  for (QWidget* w : {static_cast<QWidget*>(&text), static_cast<QWidget*>(&picture),
                     static_cast<QWidget*>(&pad)})
    w->show();
  Looks(g, QStringLiteral("colour_button_text"), text, {20, 10});
  Looks(g, QStringLiteral("colour_button_picture"), picture);
  Looks(g, QStringLiteral("ptz_button"), pad);
  const QImage textShot = test::Render(text);
  // The background has the host's size and origin, so a button pixel maps to it by adding the
  // button's position: (2, 2) in a button at (10, 100) is (12, 102) in the background.
  EXPECT_EQ(Pixel(textShot, 2, 2), QColor(background.toImage().pixel(12, 102)))
      << "a transparent button shows the composed background";

  // The side panel's tab strip: the device tab selected, the area tab under
  // the pointer, the PTZ tab pressed.
  {
    CColorTabCtrl tabs(&host, 1.0, 1.0);
    tabs.CreateTabButtons();
    g.Add(QStringLiteral("tab_device_selected"), *tabs.DeviceTab());
    g.Add(QStringLiteral("tab_area_normal"), *tabs.AreaTab());
    test::Enter(*tabs.AreaTab());
    g.Add(QStringLiteral("tab_area_hover"), *tabs.AreaTab());
    test::Leave(*tabs.AreaTab());
    g.Add(QStringLiteral("tab_ptz_normal"), *tabs.PtzTab());
    // The pressed picture must be taken between press and release. The release completes the click
    // that selects this tab, and only then can the device tab be shown unselected.
    test::Press(*tabs.PtzTab());
    g.Add(QStringLiteral("tab_ptz_pressed"), *tabs.PtzTab());
    test::Release(*tabs.PtzTab());
    g.Add(QStringLiteral("tab_ptz_selected"), *tabs.PtzTab());
    g.Add(QStringLiteral("tab_device_unselected"), *tabs.DeviceTab());
    test::Settle();
  }

  // The alarm button and a video surface.
  CBmpButton alarm(&host);
  alarm.setGeometry(10, 150, 60, 77);
  alarm.LoadStateOnBitmap(236);
  alarm.LoadStateOffBitmap(237);
  alarm.show();
  g.Add(QStringLiteral("alarm_button_state_1"), alarm);
  // The picture before this call shows the state the button starts in; no setter was needed for
  // it.
  alarm.SetState(0);
  g.Add(QStringLiteral("alarm_button_state_0"), alarm);
  CVideoStatic video(&host);
  video.setGeometry(80, 150, 176, 144);
  video.show();
  g.Add(QStringLiteral("video_surface"), video);

  // The playback bar's bitmap buttons.
  CAngerBtn capture(&host), sound(&host);
  capture.setGeometry(10, 240, 35, 28);
  capture.SetNormalBitmap(240);
  capture.SetHoverBitmap(241);
  sound.setGeometry(60, 240, 20, 20);
  sound.SetToggleBitmaps(563, 565);
  capture.show();
  sound.show();
  g.Add(QStringLiteral("capture_button_normal"), capture);
  test::Enter(capture);
  g.Add(QStringLiteral("capture_button_hover"), capture);
  test::Leave(capture);
  g.Add(QStringLiteral("sound_button_on"), sound);
  // A full click switches the sound button from its first picture to its second, so the "off" shot
  // depends on both events.
  test::Press(sound);
  test::Release(sound);
  g.Add(QStringLiteral("sound_button_off"), sound);

  // Sliders: the volume slider and the progress bar.
  CBitmapSlider volume(&host);
  volume.setGeometry(10, 280, 200, 11);
  volume.SetChannelBitmaps(297, 299);
  volume.SetThumbBitmaps(262);
  volume.ShowFocusRect(false);
  volume.SetRange(0, 0xFFFF);
  // 0x3FFF is 16383 of 65535, which puts the thumb about a quarter of the way along.
  volume.SetPos(0x3FFF);
  volume.show();
  g.Add(QStringLiteral("volume_slider"), volume);
  // Presses at x = 120 of 200, well right of the thumb, and takes the picture while the button is
  // still held.
  test::Press(volume, {120, 5});
  g.Add(QStringLiteral("volume_slider_dragged"), volume);
  test::Release(volume, {120, 5});
  volume.Enable(false);
  g.Add(QStringLiteral("volume_slider_disabled"), volume);
  CProSliderCtrl progress(&host);
  progress.setGeometry(10, 300, 300, 17);
  progress.setRange(0, 1000);
  progress.SetDrawRange(0, 1000);
  // 400 of 1000 in both calls, so the drawn position and the slider's own value agree at 40
  // percent.
  progress.SetPos(400);
  progress.setValue(400);
  progress.show();
  g.Add(QStringLiteral("progress_slider"), progress);
  EXPECT_TRUE(Near(Pixel(test::Render(progress), 1, 1), QColor(26, 33, 41), 0));

  // LED buttons and a hex field.
  CLedButton ledOn(false, 1, true, &host), ledOff(false, 0, true, &host);
  for (CLedButton* led : {&ledOn, &ledOff}) {
    led->SetBkColor(kLabelBackground);
    // 21 is the width of one frame in the strip and also the height given to these buttons below.
    led->SetLedBitmap(283, 21);
    led->SetCaptionFont(90, HouseFontFace());
  }
  ledOn.setText(QStringLiteral("Alarm"));
  ledOff.setText(QStringLiteral("No alarm"));
  ledOn.setGeometry(10, 330, 140, 21);
  ledOff.setGeometry(160, 330, 140, 21);
  ledOn.show();
  ledOff.show();
  g.Add(QStringLiteral("led_button_on"), ledOn);
  g.Add(QStringLiteral("led_button_off"), ledOff);
  CHexEdit hex(&host);
  hex.setGeometry(10, 360, 120, 22);
  hex.setText(QStringLiteral("00E04C0A1B2C"));
  hex.show();
  g.Add(QStringLiteral("hex_edit"), hex);
  hex.setEnabled(false);
  g.Add(QStringLiteral("hex_edit_disabled"), hex);

  // The recording file list with its skinned header and bar.
  CFileListCtrl files(&host);
  files.setColumnCount(3);
  files.setHeaderLabels({QString(), QStringLiteral("Start time"), QStringLiteral("Type")});
  // Without this the last column would grow to fill the list and its width of 90 would not hold.
  // With column 0 at zero width, the columns take 150 + 90 = 240 of the 260 pixels.
  files.header()->setStretchLastSection(false);
  files.header()->resizeSection(0, 0);
  files.header()->resizeSection(1, 150);
  files.header()->resizeSection(2, 90);
  // 24 rows of 21 pixels need 504, far more than the list's height of 220, so there is something
  // to scroll. Rows 0, 3, 6 and so on read "Motion". The list owns the items, as it is passed as
  // their parent.
  for (int i = 0; i < 24; ++i) {
    auto* item = new QTreeWidgetItem(
        &files, {QString(), QStringLiteral("2024-05-0%1 10:%2:00").arg(1 + i % 9).arg(10 + i),
                 i % 3 ? QStringLiteral("Common") : QStringLiteral("Motion")});
    item->setForeground(1, QColor(198, 197, 200));
    item->setForeground(2, QColor(198, 197, 200));
    item->setSizeHint(0, QSize(0, 21));
  }
  files.setGeometry(10, 400, 260, 220);
  files.show();
  files.InitSkinScrollbars();
  files.SetItemSelected(2, true);
  files.verticalScrollBar()->setValue(1);
  test::Settle();
  // The skinned bar is a widget of its own and is rendered separately: the list fills x 0 to 259
  // and the bar gets the 16 pixels from 260.
  QImage listShot(276, 220, QImage::Format_ARGB32);
  listShot.fill(Qt::transparent);
  {
    QPainter p(&listShot);
    p.drawImage(0, 0, test::Render(files));
    p.drawImage(260, 0, test::Render(*files.VerticalBar()));
  }
  g.Add(QStringLiteral("file_list"), listShot);

  // The drop-down list button, closed and open.
  CDropButton drop;
  QFont dropFont(QStringLiteral("MS Shell Dlg"));
  dropFont.setPixelSize(16);
  drop.Create(QStringLiteral("All"), QRect(300, 330, 100, 20), &host, 0, 326, Qt::black, Qt::black,
              Qt::white, Qt::black, dropFont, QColor(37, 38, 43));
  drop.SetPopupWidth(95);
  drop.SetMaxPopupHeight(200);
  drop.List()->SetSelectionColor(QColor(58, 130, 238));
  for (int i = 1; i <= 8; ++i) drop.List()->InsertItem(QString::number(i), 0, Qt::white, Qt::black);
  drop.List()->InsertItem(QStringLiteral("All"), 0, Qt::white, Qt::black);
  // Nine entries are inserted, and rows count from zero, so 8 is the ninth.
  drop.List()->setCurrentRow(8);
  g.Add(QStringLiteral("drop_button_closed"), drop);
  test::Press(drop, {10, 10});
  test::Release(drop, {10, 10});
  // The lines below use the popup's height and picture, so the test stops here if the click did
  // not open it.
  ASSERT_TRUE(drop.IsPopupVisible());
  // The popup is drawn from y = 19, over the last row of the 20-pixel button, so that their edges
  // share one line. The total is therefore one less than the two heights: a 150-pixel popup gives
  // 169.
  QImage open(100, 20 + drop.Popup()->height() - 1, QImage::Format_ARGB32);
  open.fill(Qt::transparent);
  {
    QPainter p(&open);
    p.drawImage(0, 0, test::Render(drop));
    p.drawImage(0, 19, test::Render(*drop.Popup()));
  }
  g.Add(QStringLiteral("drop_button_open"), open);
  drop.Popup()->hide();

  // The device tree's owner-drawn menu, an item under the pointer.
  CMenuX menu;
  menu.LoadMenu(198);
  QMenu* group = menu.GetSubMenu(1);
  TranslateGroupNodeMenu(group);
  // One disabled and one active item put the grey, highlighted and plain looks into a single
  // picture.
  group->actions()[1]->setEnabled(false);
  group->setActiveAction(group->actions()[0]);
  g.Add(QStringLiteral("menu_owner_drawn"), *group);

  // The balloon tip.
  CTooltipEx tip;
  tip.SetTitle(QStringLiteral("Tips"));
  tip.SetText(QStringLiteral("Gate camera (channel 3)"));
  tip.Create(&host, 400, 400);
  tip.Show();
  g.Add(QStringLiteral("balloon"), *tip.Window());

  const QImage sheet = g.Sheet();
  test::Keep(sheet, QStringLiteral("gallery"));
  // The 80 pictures make 14 rows, whose captions and spacing alone take 14 * 28 = 392 pixels, so a
  // sheet of 400 or less would mean the pictures are nearly without height.
  EXPECT_GT(sheet.height(), 400);
}

}  // namespace
}  // namespace palomer::ui
