// The player window's layout: where each control goes for a client area of
// W x H, as three tables (frame, buttons, time bar).
#include <QLabel>

#include "player_dlg.h"
#include "skin_button.h"
#include "ui/bitmap_slider.h"
#include "ui/video_static.h"
#include "video_host_wnd.h"
#include "video_pane.h"

namespace {

// One coordinate: a constant plus nothing, W, H, W/2 or H/2.
struct Coord {
  char base;  // '0', 'W', 'H', 'w' (W/2), 'h' (H/2)
  int add;
  int At(int w, int h) const {
    switch (base) {
      case 'W': return w + add;
      case 'H': return h + add;
      case 'w': return w / 2 + add;
      case 'h': return h / 2 + add;
      default: return add;
    }
  }
};

struct Place {
  int id;
  Coord x, y, width, height;
};

constexpr Coord N(int v) { return {'0', v}; }
constexpr Coord W(int v) { return {'W', v}; }
constexpr Coord H(int v) { return {'H', v}; }
constexpr Coord HalfW(int v) { return {'w', v}; }
constexpr Coord HalfH(int v) { return {'h', v}; }

const Place kFrame[] = {
    {CPlayerDlg::kIdTitle, N(6), N(7), W(-30), N(22)},
    {CPlayerDlg::kIdTopLeft, N(0), N(0), N(6), N(24)},
    {CPlayerDlg::kIdTopRight, W(-6), N(0), N(6), N(24)},
    {CPlayerDlg::kIdStrip, N(0), H(-30), W(0), N(5)},
    {CPlayerDlg::kIdTopBar, N(6), N(0), W(-12), N(24)},
    {CPlayerDlg::kIdBottomBar, N(73), H(-54), W(-150), N(54)},
    {CPlayerDlg::kIdBottomLeftEdge, N(0), H(-54), N(4), N(54)},
    {CPlayerDlg::kIdBottomRightEdge, W(-5), H(-54), N(5), N(54)},
    {CPlayerDlg::kIdBottomLeft, N(4), H(-54), N(69), N(54)},
    {CPlayerDlg::kIdBottomRight, W(-77), H(-54), N(72), N(54)},
    {CPlayerDlg::kIdLeftEdge, N(0), N(24), N(3), H(-24)},
    {CPlayerDlg::kIdRightEdge, W(-3), N(24), N(3), H(-24)},
    {CPlayerDlg::kIdLogo, HalfW(-53), HalfH(-20), N(106), N(26)},
    {CPlayerDlg::kIdVideoHost, N(6), N(24), W(-12), H(-78)},
    {CPlayerDlg::kIdVideo, N(6), N(24), W(-12), H(-78)},
};

const Place kButtons[] = {
    {CPlayerDlg::kIdClose, W(-20), N(8), N(10), N(10)},
    {CPlayerDlg::kIdMaximise, W(-37), N(8), N(10), N(10)},
    {CPlayerDlg::kIdMinimise, W(-54), N(8), N(10), N(10)},
    {CPlayerDlg::kIdPlay, HalfW(-35), H(-38), N(32), N(32)},
    {CPlayerDlg::kIdSlow, HalfW(-97), H(-38), N(24), N(32)},
    {CPlayerDlg::kIdFast, HalfW(35), H(-38), N(24), N(32)},
    {CPlayerDlg::kIdStep, HalfW(4), H(-38), N(24), N(32)},
    {CPlayerDlg::kIdStop, HalfW(-66), H(-38), N(24), N(32)},
    {CPlayerDlg::kIdSnapshot, N(54), H(-35), N(24), N(24)},
    {CPlayerDlg::kIdOpen, N(6), H(-35), N(24), N(24)},
    {CPlayerDlg::kIdSpeed, W(-135), H(-30), N(24), N(24)},
    {CPlayerDlg::kIdMute, W(-103), H(-35), N(24), N(24)},
    {CPlayerDlg::kIdSettings, N(30), H(-35), N(24), N(24)},
};

const Place kTimeBar[] = {
    {CPlayerDlg::kIdVolume, W(-74), H(-30), N(55), N(13)},
    {CPlayerDlg::kIdProgress, N(73), H(-51), W(-150), N(11)},
    {CPlayerDlg::kIdTimeStart, N(16), H(-51), N(60), N(11)},
    {CPlayerDlg::kIdTimeEnd, W(-67), H(-51), N(60), N(11)},
};

// The two buttons without a function stay hidden; every other button shows
// where the layout places it.
bool AlwaysHidden(int id) { return id == CPlayerDlg::kIdNext || id == CPlayerDlg::kIdPrev; }

}  // namespace

void CPlayerDlg::LayoutFrame(bool show) {
  const int w = width(), h = height();
  const uint32_t state = EngineState();
  for (const Place& place : kFrame) {
    QWidget* c = Control(place.id);
    if (!c) continue;
    c->setGeometry(place.x.At(w, h), place.y.At(w, h), place.width.At(w, h), place.height.At(w, h));
    bool visible = show;
    if (place.id == kIdLogo) visible = show && (state == QZ_PLAYER_STATE_NONE || state == QZ_PLAYER_STATE_STOPPED);
    c->setVisible(visible);
  }
  // Frame pictures at the back, the title above them, then the pane host,
  // the video area and the logo; the other labels, sliders and buttons come
  // above all of them. The video area covers the title's last rows, which
  // its text never reaches, so a picture shown repaints the video area alone
  // and not the title's text as well.
  for (int id : {kIdTitle, kIdVideoHost, kIdVideo, kIdLogo})
    if (QWidget* c = Control(id)) c->raise();
  if (host_ && panes_) panes_->SetLayout(CPaneLayout::kSinglePane, host_);
}

void CPlayerDlg::LayoutButtons(bool show) {
  const int w = width(), h = height();
  for (const Place& place : kButtons) {
    QWidget* c = Control(place.id);
    if (!c) continue;
    c->setGeometry(place.x.At(w, h), place.y.At(w, h), place.width.At(w, h), place.height.At(w, h));
    c->setVisible(show && !AlwaysHidden(place.id));
    c->raise();
  }
  for (int id : {kIdNext, kIdPrev})
    if (QWidget* c = Control(id)) {
      c->setEnabled(false);
      c->hide();
    }
  if (QLabel* speed = Label(kIdSpeed)) speed->clear();
}

void CPlayerDlg::LayoutTimeBar(bool show) {
  SetTimeLabels();
  const int w = width(), h = height();
  for (const Place& place : kTimeBar) {
    QWidget* c = Control(place.id);
    if (!c) continue;
    c->setGeometry(place.x.At(w, h), place.y.At(w, h), place.width.At(w, h), place.height.At(w, h));
    c->setVisible(show);
    c->raise();
  }
}
