// The player window: its controls, skins, texts, window shape, moving and
// resizing, full screen, keys, drops and the exit sequence. The play flow
// is in player_play.cpp, the layout tables in player_layout.cpp.
#include "player_dlg.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRubberBand>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include "test_probe/test_probe.h"
#include "player_texts.h"
#include "player_video_sink.h"
#include "settings_dlg.h"
#include "skin_button.h"
#include "ui/bitmap_slider.h"
#include "ui/resource_images.h"
#include "ui/video_static.h"
#include "video_host_wnd.h"
#include "video_pane.h"

namespace {

std::function<QString(QWidget*)>& OpenFileHook() {
  static std::function<QString(QWidget*)> hook;
  return hook;
}

struct ButtonSkin {
  int id, normal, down, over;
  const char* tip;
};

// CreateControls makes one button per row. A row whose normal picture is 0 gets no skin and a row
// with a null tip gets no tooltip. The pictures of kIdPlay and kIdMute are repeated as numbers in
// SetPlayLook and Mute, which swap them at run time, so both places must change together.
const ButtonSkin kButtonSkins[] = {
    {CPlayerDlg::kIdClose, 151, 153, 153, nullptr},
    {CPlayerDlg::kIdMinimise, 154, 155, 155, nullptr},
    {CPlayerDlg::kIdMaximise, 156, 157, 157, nullptr},
    {CPlayerDlg::kIdPlay, 146, 148, 150, "IDS_TIP_PLAY"},
    {CPlayerDlg::kIdFast, 137, 138, 139, "IDS_TIP_SPEEDUP"},
    {CPlayerDlg::kIdSlow, 158, 159, 161, "IDS_TIP_SPEEDDOWN"},
    {CPlayerDlg::kIdStop, 169, 170, 171, "IDS_TIP_STOP"},
    {CPlayerDlg::kIdOpen, 140, 141, 142, "IDS_TIP_OPEN"},
    {CPlayerDlg::kIdMute, 166, 174, 238, "IDS_TIP_MUTE"},
    {CPlayerDlg::kIdSnapshot, 204, 205, 206, "IDS_TAB_CAMERA"},
    {CPlayerDlg::kIdStep, 230, 231, 232, "IDS_TIP_AHEADONE"},
    {CPlayerDlg::kIdNext, 0, 0, 0, "IDS_TIP_NEXT"},
    {CPlayerDlg::kIdPrev, 0, 0, 0, "IDS_TIP_PRE"},
    {CPlayerDlg::kIdSettings, 222, 223, 224, "IDS_TIP_SYSTEM"},
};

// Picture statics: control, picture.
const std::pair<int, int> kPieces[] = {
    {CPlayerDlg::kIdTopBar, 172},    {CPlayerDlg::kIdTopLeft, 160},         {CPlayerDlg::kIdTopRight, 147},
    {CPlayerDlg::kIdLeftEdge, 136},  {CPlayerDlg::kIdRightEdge, 162},       {CPlayerDlg::kIdStrip, 131},
    {CPlayerDlg::kIdBottomBar, 245}, {CPlayerDlg::kIdBottomLeftEdge, 244}, {CPlayerDlg::kIdBottomRightEdge, 243},
    {CPlayerDlg::kIdBottomLeft, 129}, {CPlayerDlg::kIdBottomRight, 129},
};

QString DefaultPictureFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures;
  return QDir::homePath();
}

QFont LabelFont(int pixels, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

void Colour(QLabel* label, QColor colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

}  // namespace

void CPlayerDlg::SetOpenFileHook(std::function<QString(QWidget*)> hook) { OpenFileHook() = std::move(hook); }

// The controls must exist before SetupUi places them, and Initialize must fill handle_ before the
// callback and volume calls use it. engine_ is a reference, so the table passed in must outlive
// the window.
CPlayerDlg::CPlayerDlg(const kvplayer::EngineCalls& engine, QWidget* parent)
    : QDialog(parent), engine_(engine), panes_(std::make_unique<CPaneLayout>()) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowIcon(QIcon(QPixmap::fromImage(palomer::ui::LoadBitmapResource(128))));
  setAcceptDrops(true);
  // Without tracking, moves with no button held would not arrive, and mouseMoveEvent could not
  // switch to the resize cursor over the corner.
  setMouseTracking(true);
  setAttribute(Qt::WA_NoSystemBackground, false);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);
  resize(kFirstWidth, kFirstHeight);
  pos_timer_.setInterval(100);
  connect(&pos_timer_, &QTimer::timeout, this, &CPlayerDlg::UpdatePos);

  CreateControls();
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  // OnInitDialog.
  SetupUi();
  // Lets resizeEvent lay out the controls from now on.
  initialised_ = true;
  if (engine_.Initialize) engine_.Initialize(&handle_);
  if (engine_.SetStateCallBack) engine_.SetStateCallBack(handle_, &CPlayerDlg::PlayerStateCallback, this);
  uint32_t left = 0, right = 0;
  if (engine_.GetVolume) engine_.GetVolume(handle_, 0, &left, &right);
  // Each channel is scaled from 0..65535 to percent and the two are averaged, in whole numbers
  // throughout. Full volume on both gives 100; 32767 on both gives 49. With no GetVolume call the
  // slider starts at 0.
  Slider(kIdVolume)->SetPos(static_cast<int>((left * 100 / 65535 + right * 100 / 65535) / 2));
  language_index_ = 0;
  snapshot_.assign(kSnapshotBytes, 0);
  capture_path_ = DefaultPictureFolder();
  watermark_path_ = DefaultPictureFolder();
}

CPlayerDlg::~CPlayerDlg() { OnDestroy(); }

// The dialog is the Qt parent of the controls made here and deletes them; controls_ just keeps
// plain pointers for lookup by number.
void CPlayerDlg::CreateControls() {
  for (const ButtonSkin& b : kButtonSkins) {
    auto* button = new CxSkinButton(this);
    button->SetDlgCtrlID(b.id);
    button->setFocusPolicy(Qt::NoFocus);
    controls_[b.id] = button;
    connect(button, &QAbstractButton::clicked, this, [this, id = b.id] { OnCommand(id); });
  }
  for (int id : {kIdVolume, kIdProgress}) {
    auto* slider = new CBitmapSlider(this);
    slider->SetDlgCtrlID(id);
    controls_[id] = slider;
    connect(slider, &CBitmapSlider::moving, this, &CPlayerDlg::OnSliderMoving);
    connect(slider, &CBitmapSlider::moved, this, &CPlayerDlg::OnSliderMoved);
  }
  for (const auto& [id, picture] : kPieces) {
    auto* piece = new QLabel(this);
    piece->setPixmap(QPixmap::fromImage(palomer::ui::LoadBitmapResource(picture)));
    piece->setScaledContents(true);
    controls_[id] = piece;
  }
  auto* logo = new QLabel(this);
  logo->setPixmap(QPixmap::fromImage(palomer::ui::LoadBitmapResource(250)));
  logo->setScaledContents(true);
  logo->setAttribute(Qt::WA_TransparentForMouseEvents);
  controls_[kIdLogo] = logo;
  for (int id : {kIdTitle, kIdTimeStart, kIdTimeEnd, kIdSpeed}) {
    auto* label = new QLabel(this);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Presses on these labels pass to whatever lies beneath, so the title text does not get in the
    // way of dragging the window.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (id == kIdTitle) {
      label->setFont(LabelFont(13, true));
      Colour(label, QColor(153, 153, 153));
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
      label->setFont(LabelFont(12, false));
      Colour(label, QColor(204, 204, 204));
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    controls_[id] = label;
  }
  host_ = new CVideoHostWnd(this);
  host_->SetDlgCtrlID(kIdVideoHost);
  controls_[kIdVideoHost] = host_;
  video_ = new CVideoStatic(this);
  video_->SetDlgCtrlID(kIdVideo);
  // The engine draws here; the mouse goes through to the pane below.
  video_->setAttribute(Qt::WA_TransparentForMouseEvents);
  controls_[kIdVideo] = video_;
  sink_ = std::make_unique<kvplayer::PlayerVideoSink>(video_, engine_);
  // A picture on the screen covers the logo, as the engine's drawing does.
  connect(&sink_->Feed(), &palomer::ui::PictureFeed::delivered, this, [this] {
    if (QWidget* logo = Control(kIdLogo); logo && logo->isVisible()) {
      logo->hide();
      palomer::ReportEvent(QStringLiteral("picture"));
    }
  });
}

QWidget* CPlayerDlg::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}
CxSkinButton* CPlayerDlg::Button(int id) const { return qobject_cast<CxSkinButton*>(Control(id)); }
CBitmapSlider* CPlayerDlg::Slider(int id) const { return qobject_cast<CBitmapSlider*>(Control(id)); }
QLabel* CPlayerDlg::Label(int id) const { return qobject_cast<QLabel*>(Control(id)); }

// The engine has no handle yet, so EngineState gives 0 to the layout and the tooltips. The
// language file is chosen before the tooltips and the title fetch their texts. The progress slider
// stays disabled until OpenStream succeeds.
void CPlayerDlg::SetupUi() {
  LayoutFrame(true);
  LayoutButtons(true);
  LayoutTimeBar(true);
  Slider(kIdProgress)->Enable(false);
  LoadSkins();
  InitSliders();
  SelectLanguageFile(QString());
  ApplyTooltips();
  setWindowTitle(QStringLiteral("KvPlayer"));
  Label(kIdTitle)->setText(kvplayer::GetUiText(QStringLiteral("IDS_PLAYER_TITLE")));
  CreatePanes();
}

void CPlayerDlg::LoadSkins() {
  for (const ButtonSkin& b : kButtonSkins)
    if (b.normal) Button(b.id)->SetSkin(b.normal, b.down, b.over, 0, 0, 0, 0, 0, 0);
}

void CPlayerDlg::InitSliders() {
  struct SliderSkin {
    int id, channel, active, thumb;
  };
  for (const SliderSkin& s : {SliderSkin{kIdVolume, 165, 164, 163}, SliderSkin{kIdProgress, 135, 134, 133}}) {
    CBitmapSlider* slider = Slider(s.id);
    slider->SetRange(0, 100, false);
    slider->SetChannelBitmaps(s.channel, s.active, false, CBitmapSlider::kColourAtPixel, 0, 0);
    slider->SetThumbBitmaps(s.thumb, 0, true, CBitmapSlider::kColourAtPixel, 0, 0);
    slider->ShowFocusRect(false, false);
  }
  Slider(kIdVolume)->SetMargin(1, 0, 0, 0);
}

void CPlayerDlg::SelectLanguageFile(const QString& wish) { kvplayer::Texts().SelectLanguageFile(wish); }

void CPlayerDlg::ApplyTooltips() {
  for (const ButtonSkin& b : kButtonSkins)
    if (b.tip) Button(b.id)->SetToolTipText(kvplayer::GetUiText(QString::fromLatin1(b.tip)));
  // The loop above gave the play button its play text; this replaces it according to the engine's
  // state, so a language change during playback keeps the pause text.
  Button(kIdPlay)->SetToolTipText(kvplayer::GetUiText(
      EngineState() == QZ_PLAYER_STATE_PLAYING ? QStringLiteral("IDS_TIP_PAUSE") : QStringLiteral("IDS_TIP_PLAY")));
  Slider(kIdVolume)->SetToolTipText(kvplayer::GetUiText(QStringLiteral("IDS_TIP_VOL")));
  Slider(kIdProgress)->SetToolTipText(kvplayer::GetUiText(QStringLiteral("IDS_TIP_PROCESS")));
}

void CPlayerDlg::CreatePanes() { panes_->SetLayout(CPaneLayout::kSinglePane, host_); }

// Toggles on language_index_, which starts at 0: the first call asks for chinese and sets 1, the
// second asks for english and sets 0. The tooltips were handed over as finished text, so they must
// be set again after the switch.
void CPlayerDlg::OnLanguage() {
  QString wish;
  if (language_index_ == 1) {
    language_index_ = 0;
    wish = QStringLiteral("english");
  } else {
    language_index_ = 1;
    wish = QStringLiteral("chinese");
  }
  SelectLanguageFile(wish);
  ApplyTooltips();
}

// The texts are fetched on each call, so a menu built after OnLanguage shows the new language. The
// command number travels in the action's data, apart from the translated text.
void CPlayerDlg::AppendMenuItems(QMenu* menu) {
  const std::pair<int, const char*> items[] = {
      {CVideoHostWnd::kCmdOpen, "IDS_TIP_OPEN"},
      {CVideoHostWnd::kCmdSettings, "IDS_TIP_SYSTEM"},
      {CVideoHostWnd::kCmdFullScreen, "IDS_MENU_FULLSCREEN"},
      {CVideoHostWnd::kCmdLanguage, "IDS_TIP_LANGUAGE"},
  };
  for (const auto& [command, key] : items) {
    QAction* action = menu->addAction(kvplayer::GetUiText(QString::fromLatin1(key)));
    action->setData(command);
  }
}

int CPlayerDlg::SetCapturePath(const QString& path) {
  if (path.isEmpty()) return -1;
  capture_path_ = path;
  return 0;
}

int CPlayerDlg::SetWatermarkPath(const QString& path) {
  if (path.isEmpty()) return -1;
  watermark_path_ = path;
  return 0;
}

// The hook and the dialog both end in one path. An empty one returns before anything is closed, so
// the present file plays on. current_file_ is set first because PlayOrPause reopens that name
// after a stop.
void CPlayerDlg::OnFileOpen() {
  QString path;
  if (const auto& hook = OpenFileHook()) {
    path = hook(this);
  } else {
    // The dialog's folder and history live in the window for this run only
    // (the program gives Qt's own settings nowhere to go).
    QFileDialog dialog(nullptr, QString(), open_folder_,
                       QStringLiteral("Media Files (*.avi *.mp4 *.asf *.264 *.h264);;AVI Files (*.avi);;"
                                      "MP4 Files (*.mp4);;ASF Files (*.asf);;H264 Raw Files (*.h264);;"
                                      "All Files (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!open_history_.isEmpty()) dialog.setHistory(open_history_);
    // exec() blocks, so this is queued beforehand and runs once the dialog's event loop turns. The
    // dialog is the timer's context object, so the lambda is dropped should the dialog go first.
    QTimer::singleShot(0, &dialog, [&dialog] {
      dialog.activateWindow();
      palomer::ReportShownWhenReady(QStringLiteral("open"), &dialog,
                                    {{"name", dialog.findChild<QWidget*>(QStringLiteral("fileNameEdit"))}}, true);
    });
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().front();
    // The folder and history are kept after a cancel as well, so the next dialog opens where the
    // user last browsed.
    open_folder_ = dialog.directory().absolutePath();
    open_history_ = dialog.history();
  }
  if (path.isEmpty()) return;
  current_file_ = path;
  OpenAndPlay(current_file_);
}

void CPlayerDlg::OnSettings() {
  CSettingsDlg dlg(this);
  dlg.exec();
}

// Dropping a, b and c leaves c in current_file_, and a single open follows for it. An empty list
// returns early, which keeps the present file playing.
void CPlayerDlg::DropFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  for (const QString& path : paths) current_file_ = path;
  OpenAndPlay(current_file_);
}

// Accepting here is what lets the drop event arrive. Links that are not local files pass this test
// too and are sorted out in dropEvent.
void CPlayerDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CPlayerDlg::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  DropFiles(paths);
}

// Cuts the window to a rectangle with corners rounded by 8 pixels. The mask does not follow the
// window's size, so it is rebuilt on resize and show; in full screen it is removed so the picture
// reaches the corners.
void CPlayerDlg::SetWindowShape() {
  if (full_screen_) {
    clearMask();
    return;
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 8, 8);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CPlayerDlg::paintEvent(QPaintEvent* event) { QDialog::paintEvent(event); }

void CPlayerDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  SetWindowShape();
  // Full screen has its own placement in ToggleFullScreen; laying out here would bring the frame
  // and buttons back over the picture.
  if (initialised_ && !full_screen_) {
    LayoutFrame(true);
    LayoutButtons(true);
    LayoutTimeBar(true);
    update();
  }
}

void CPlayerDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  SetWindowShape();
}

void CPlayerDlg::ToggleFullScreen() {
  // The flag flips before the geometry changes, because resizeEvent and SetWindowShape read it to
  // decide on layout and mask.
  full_screen_ = !full_screen_;
  if (!full_screen_) {
    setGeometry(saved_rect_);
    SetWindowShape();
    // The layout comes back with the size; when the size did not change,
    // bring it back here.
    LayoutFrame(true);
    LayoutButtons(true);
    LayoutTimeBar(true);
    update();
    return;
  }
  // Besides the frame, this hides the pane host and the video area, which is why those two are
  // shown again below.
  LayoutFrame(false);
  LayoutButtons(false);
  LayoutTimeBar(false);
  saved_rect_ = geometry();
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect d = s ? s->geometry() : QRect(0, 0, 1024, 768);
  SetWindowShape();
  // The window is made 10 pixels larger than the screen each way while the picture gets the exact
  // screen size: on 1920 x 1080 the window is 1930 x 1090 and the video area 1920 x 1080. The area
  // starts at 0, 0 even on a second screen, because child positions count from the window's
  // corner.
  setGeometry(d.left(), d.top(), d.width() + 10, d.height() + 10);
  const QRect area(0, 0, d.width(), d.height());
  host_->setGeometry(area);
  host_->show();
  panes_->SetLayout(CPaneLayout::kSinglePane, host_);
  video_->setGeometry(area);
  video_->show();
  video_->raise();
  update();
}

// Swaps rectangles by hand instead of using the window system's maximised state, so maximised_ is
// the record of it. mousePressEvent reads it to refuse dragging the window.
void CPlayerDlg::Maximise() {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!maximised_) {
    normal_rect_ = geometry();
    if (s) setGeometry(s->availableGeometry());
  } else if (normal_rect_.isValid()) {
    setGeometry(normal_rect_);
  }
  maximised_ = !maximised_;
}

void CPlayerDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QDialog::mousePressEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  // A press within 20 pixels of both the right and bottom edges starts a resize. dx_ and dy_ keep
  // the pointer's distance from those edges so the size does not jump: in a 642 x 556 window a
  // press at 630, 545 gives 12 and 11, and the first outline is again 642 x 556.
  if (at.x() > width() - 20 && at.y() > height() - 20) {
    setCursor(Qt::SizeFDiagCursor);
    dx_ = width() - at.x();
    dy_ = height() - at.y();
    resizing_ = true;
    new_rect_ = QRect(geometry().left(), geometry().top(), at.x() + dx_, at.y() + dy_);
    // Made without a parent, the band is a window of its own, placed in screen coordinates and
    // free to reach beyond the dialog. OnDestroy deletes it.
    if (!outline_) outline_ = new QRubberBand(QRubberBand::Rectangle);
    outline_->setGeometry(new_rect_);
    outline_->show();
    return;
  }
  if (!video_->geometry().contains(at) && !maximised_) {
    QWindow* window = windowHandle();
    // The system moves the window where it can; otherwise moving_ makes mouseMoveEvent do it. The
    // offset is the pointer's distance from the window's corner: pointer at 500, 310 and window at
    // 400, 300 give 100, 10.
    if (!window || !window->startSystemMove()) {
      moving_ = true;
      move_offset_ = event->globalPosition().toPoint() - pos();
    }
  }
}

void CPlayerDlg::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (resizing_) {
    // With dx_ 12 and dy_ 11, a pointer at 700, 600 gives 712 x 611. One at 100, 100 would give
    // 112 x 111, so the minimum of 340 x 308 is taken.
    const int w = std::max(kMinWidth, at.x() + dx_);
    const int h = std::max(kMinHeight, at.y() + dy_);
    new_rect_ = QRect(geometry().left(), geometry().top(), w, h);
    if (outline_) outline_->setGeometry(new_rect_);
    return;
  }
  if (moving_) {
    move(event->globalPosition().toPoint() - move_offset_);
    return;
  }
  setCursor(at.x() > width() - 20 && at.y() > height() - 20 ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
}

void CPlayerDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (resizing_) {
    if (outline_) outline_->hide();
    resizing_ = false;
    setCursor(Qt::ArrowCursor);
    // The window itself changes size once, on release, and resizeEvent then lays the controls out
    // again; until here just the outline moved.
    setGeometry(new_rect_);
    return;
  }
  moving_ = false;
  QDialog::mouseReleaseEvent(event);
}

// A double click above the video area maximises; one inside it, less a one-pixel rim, toggles full
// screen. In full screen the area starts at the window's top, so the first case does not arise
// there.
void CPlayerDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QRect area = video_->geometry();
  if (at.y() < area.top())
    Maximise();
  else if (area.adjusted(1, 1, -1, -1).contains(at))
    ToggleFullScreen();
}

// Taking both keys keeps them from QDialog, which would close the window on Escape and press a
// default button on Enter. Escape leaves full screen if it is on and goes to the panes in either
// case.
bool CPlayerDlg::PreTranslateKey(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (full_screen_) ToggleFullScreen();
    if (panes_) panes_->PreTranslate(event);
    event->accept();
    return true;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return true;
  }
  return false;
}

void CPlayerDlg::keyPressEvent(QKeyEvent* event) {
  if (!PreTranslateKey(event)) QDialog::keyPressEvent(event);
}

// The filter sits on the application and sees other windows' events too; the window() test leaves
// the keys of separate dialogs alone. isWidgetType must come before the cast, since keys are also
// delivered to objects that are not widgets. The window's own presses are left to keyPressEvent.
bool CPlayerDlg::eventFilter(QObject* watched, QEvent* event) {
  // Escape and Enter are the window's whichever of its controls has the
  // keyboard (a slider keeps it after a click and takes every key).
  if (event->type() == QEvent::KeyPress && watched != this && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this && PreTranslateKey(static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

// Button clicks arrive here by control number, and the menu's open command shares the open
// button's case. kIdNext and kIdPrev have no case and do nothing.
void CPlayerDlg::OnCommand(int id) {
  switch (id) {
    case kIdClose: accept(); break;
    case kIdMinimise: showMinimized(); break;
    case kIdMaximise: Maximise(); break;
    case kIdPlay: PlayOrPause(); break;
    case kIdFast: Fast(); break;
    case kIdSlow: Slow(); break;
    case kIdStop: StopCommand(); break;
    case kIdOpen:
    case CVideoHostWnd::kCmdOpen: OnFileOpen(); break;
    case kIdMute: Mute(); break;
    case kIdSettings: OnSettings(); break;
    case kIdSnapshot: Snapshot(); break;
    case kIdStep: SingleStep(); break;
    default: break;
  }
}

// The destructor calls this while the child controls still exist, which CloseCurrent needs because
// closing a file disables the progress slider. destroyed_ turns a second call away and makes
// OnPlayerState drop reports that are still queued.
void CPlayerDlg::OnDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  if (handle_ && engine_.Stop) engine_.Stop(handle_);
  CloseCurrent();
  StopPosTimer();
  if (engine_.Uninitialize) engine_.Uninitialize(handle_);
  handle_ = 0;
  panes_.reset();
  snapshot_.clear();
  snapshot_.shrink_to_fit();
  kvplayer::PlayerTexts::RemoveFiles();
  delete outline_;
  outline_ = nullptr;
}
