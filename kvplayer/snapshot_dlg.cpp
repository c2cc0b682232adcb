/*
 * Takes a BMP file image into a buffer reserved at construction, paints it and writes it out as
 * JPEG. SetImage checks the header and records where the pixels start and how large the picture
 * is; paintEvent and Save then read the pixels in place through those fields. Until SetImage has
 * succeeded once, painting shows just the skin and Save ends in the error box.
 */
#include "snapshot_dlg.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include "test_probe/test_probe.h"
#include "player_folders.h"
#include "player_texts.h"
#include "skin_button.h"
#include "ui/message_box.h"

namespace {

// Puts the bytes together lowest first, as BMP stores them, so neither the machine's byte order
// nor the alignment of p matters: 54, 0, 0, 0 gives 54.
uint32_t Word32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Word16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// The cast goes across from the folders interface to the widget side of the same object; it gives
// null when folders is null or no widget.
CSnapshotDlg::CSnapshotDlg(PlayerFolders* folders) : CSkinDialog(dynamic_cast<QWidget*>(folders)), folders_(folders) {
  InitSkin(kSnapshotSkin);
  LayoutFrame(kSnapshotSkin);
  if (QWidget* close = Control(kIdClose)) close->hide();  // hidden in this dialog
  struct ButtonPlace {
    int id;
    const char* key;
    int x;
  };
  for (const ButtonPlace& b : {ButtonPlace{kIdSave, "IDS_BTN_SAVE", 139}, ButtonPlace{kIdCancel, "IDS_BTN_CLEAR", 217}}) {
    auto* button = new CxSkinButton(this);
    button->SetDlgCtrlID(b.id);
    button->setGeometry(b.x, 389, 65, 21);
    button->SetSkin(198, 199, 197, 0, 0, 200, 1, 0, 0);
    button->setText(kvplayer::GetUiText(QString::fromLatin1(b.key)));
    button->SetTextColor(QColor(204, 204, 204));
    AddControl(b.id, button);
  }
  // The lambda lets Save's default argument read the clock at each click.
  connect(Button(kIdSave), &QAbstractButton::clicked, this, [this] { Save(); });
  connect(Button(kIdCancel), &QAbstractButton::clicked, this, &QDialog::reject);
  SetTitle(kvplayer::GetUiText(QStringLiteral("IDS_CAPTURE_TITLE")));
  auto* preview = new QWidget(this);
  // This widget only marks the area. The dialog paints the picture itself, in the same rectangle
  // in paintEvent, so the two must change together.
  preview->setGeometry(5, 36, 422, 345);
  preview->setAttribute(Qt::WA_TransparentForMouseEvents);
  AddControl(kIdPreview, preview);
  try {
    image_.resize(kMaxBytes);
  } catch (const std::bad_alloc&) {
    // An empty buffer makes SetImage refuse every picture, while the dialog itself still opens.
    image_.clear();
  }
}

int CSnapshotDlg::SetImage(const unsigned char* data, int length) {
  if (!data || length < 55 || length > kMaxBytes || image_.size() < static_cast<size_t>(kMaxBytes)) return -1;
  // The header: "BM", the pixels' offset, a 40-byte or larger info header
  // of a bottom-up, uncompressed 24-bit picture.
  if (data[0] != 'B' || data[1] != 'M') return -1;
  const uint32_t offset = Word32(data + 10);
  const uint32_t info = Word32(data + 14);
  const auto width = static_cast<int32_t>(Word32(data + 18));
  const auto height = static_cast<int32_t>(Word32(data + 22));
  const uint16_t bits = Word16(data + 28);
  const uint32_t compression = Word32(data + 30);
  if (info < 40 || bits != 24 || compression != 0) return -1;
  // Height is read as signed, so a top-down picture, stored with a negative height, is refused
  // here.
  if (width <= 0 || height <= 0 || width > 1920 || height > 1280) return -1;
  // Rows are padded to a multiple of 4 bytes: 101 pixels take 303 bytes, stored as 304.
  const uint64_t row = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
  if (offset < 14 + info || offset + row * static_cast<uint64_t>(height) > static_cast<uint64_t>(length)) return -1;
  // Nothing is changed before this point, so a refused picture leaves the earlier one in place.
  std::copy(data, data + length, image_.begin());
  length_ = length;
  present_ = true;
  offset_ = offset;
  width_px_ = width;
  height_px_ = height;
  update();
  return 0;
}

QString CSnapshotDlg::SavePath(const QDateTime& now) const {
  const QString folder = folders_ ? folders_->GetCapturePath() : QString();
  // The quotes keep the letters of CaptureAt_ from being read as date format codes.
  const QString stem = now.toString(QStringLiteral("'CaptureAt_'yy_MM_dd_HH_mm_ss"));
  const QDir dir(folder);
  QString path = dir.filePath(stem + QStringLiteral(".jpg"));
  for (int n = 2; QFileInfo::exists(path); ++n) path = dir.filePath(stem + QStringLiteral("_%1.jpg").arg(n));
  return path;
}

bool CSnapshotDlg::Save(const QDateTime& now) {
  const QString path = SavePath(now);
  // Rows are whole 4-byte multiples for every width the encoder takes.
  const bool written = present_ && encoder_.SaveJpeg(QFile::encodeName(path).constData(), 100,
                                                     image_.data() + offset_, width_px_, height_px_) == 0;
  if (!written) {
    palomer::ui::MessageBox(this, kvplayer::GetUiText(QStringLiteral("IDS_ERR_SAVEFILE")), QStringLiteral("Info"));
    return false;
  }
  // The dialog closes only after a successful write, so a failed save can be tried again.
  accept();
  return true;
}

void CSnapshotDlg::paintEvent(QPaintEvent* event) {
  CSkinDialog::paintEvent(event);
  QPainter p(this);
  if (!present_) return;
  // The picture stretched over the preview area; rows are bottom-up.
  const int stride = ((width_px_ * 3 + 3) & ~3);
  // The QImage wraps image_ without copying it. BGR888 matches the byte order of BMP pixels, and
  // the stride skips the row padding.
  const QImage picture(image_.data() + offset_, width_px_, height_px_, stride, QImage::Format_BGR888);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect(5, 36, 422, 345), picture.mirrored(false, true));
}

void CSnapshotDlg::showEvent(QShowEvent* event) {
  CSkinDialog::showEvent(event);
  palomer::ReportShownWhenReady(QStringLiteral("snapshot"), this, {{"save", Control(kIdSave)}, {"cancel", Control(kIdCancel)}});
}
