/*
 * Draws a balloon-shaped top-level window and times its disappearance. Create makes the window,
 * still hidden, from the stored title and text; Show brings it up and starts a single-shot timer,
 * whose timeout hides the window but keeps it, so a later Show works again. Title and text are
 * stored even without a window and passed on to a live one, which then measures, resizes and moves
 * itself. Stop is the shared teardown for Create, the destructor and the owner's destruction.
 */
#include "ui/tooltip_ex.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

// The balloon window: a rounded box with a stem whose tip is the tracking
// position, an information mark and the title in bold above the text.
class Balloon : public QWidget {
 public:
  Balloon()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowDoesNotAcceptFocus) {
    // Leaves the corners and the strip beside the stem see-through, since paintEvent fills only
    // the balloon's outline.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
  }

  void SetContent(const QString& title, const QString& text) {
    title_ = title;
    text_ = text;
    Layout();
  }

  void Track(QPoint tip) {
    tip_ = tip;
    Layout();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = QApplication::palette();
    // The half-pixel inset centres the 1-pixel pen on whole pixels, so the border stays sharp and
    // inside the window.
    const QRectF box(0.5, kStem + 0.5, width() - 1.0, height() - kStem - 1.0);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    QPainterPath stem;
    // The stem's base reaches just below the box's top edge, so united() merges both into one
    // outline with no line between them.
    stem.moveTo(kStemX, kStem + 1);
    stem.lineTo(kStemX - 4, 0.5);  // the tip
    stem.lineTo(kStemX + 12, kStem + 1);
    stem.closeSubpath();
    path = path.united(stem);
    p.setPen(QPen(pal.color(QPalette::ToolTipText), 1));
    p.setBrush(pal.color(QPalette::ToolTipBase));
    p.drawPath(path);

    int y = kStem + kPad;
    int x = kPad;
    if (!title_.isEmpty()) {
      // The information mark.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 110, 210));
      p.drawEllipse(QRectF(x, y, kIcon, kIcon));
      p.setPen(Qt::white);
      QFont mark = font();
      mark.setBold(true);
      mark.setPixelSize(11);
      p.setFont(mark);
      p.drawText(QRectF(x, y, kIcon, kIcon), Qt::AlignCenter, QStringLiteral("i"));
      QFont bold = font();
      bold.setBold(true);
      p.setFont(bold);
      p.setPen(pal.color(QPalette::ToolTipText));
      p.drawText(QRect(x + kIcon + 6, y, width(), kIcon), Qt::AlignLeft | Qt::AlignVCenter, title_);
      y += kIcon + 4;
    }
    p.setFont(font());
    p.setPen(pal.color(QPalette::ToolTipText));
    p.drawText(QRect(x, y, width() - 2 * kPad, height() - y), Qt::AlignLeft | Qt::AlignTop, text_);
  }

 private:
  static constexpr int kStem = 14, kStemX = 16, kPad = 8, kIcon = 16;

  void Layout() {
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(font()), fb(bold);
    int w = fm.horizontalAdvance(text_);
    int h = text_.isEmpty() ? 0 : fm.height();
    if (!title_.isEmpty()) {
      w = std::max(w, kIcon + 6 + fb.horizontalAdvance(title_));
      h += kIcon + 4;
    }
    // With a text 100 pixels wide and a title of 90, w is max(100, 16 + 6 + 90) = 112 and the
    // window 128 wide; 40 is the least width, which leaves room for the stem.
    resize(std::max(w + 2 * kPad, 40), h + 2 * kPad + kStem);
    // The tip is drawn at x = 12 on the window's top edge, so tracking position (200, 300) puts
    // the window at (188, 300). This offset must follow the tip in paintEvent.
    move(tip_.x() - (kStemX - 4), tip_.y());
    update();
  }

  QString title_, text_;
  QPoint tip_;
};

}  // namespace

CTooltipEx::CTooltipEx() {
  // Show starts the timer only when it is inactive, so it has to stop by itself after firing.
  autoHide_.setSingleShot(true);
  autoHide_.setTimerType(Qt::PreciseTimer);
  autoHide_.setInterval(kAutoPopMs);
  connect(&autoHide_, &QTimer::timeout, this, &CTooltipEx::Hide);
}

CTooltipEx::~CTooltipEx() { Stop(); }

void CTooltipEx::Stop() {
  running_ = false;
  autoHide_.stop();
  Hide();
  balloon_.reset();
  // Otherwise the destruction of an earlier owner would take down a balloon made later for another
  // one.
  QObject::disconnect(ownerGone_);
}

void CTooltipEx::Hide() {
  if (balloon_) balloon_->hide();
}

QWidget* CTooltipEx::Create(QWidget* owner, int x, int y) {
  Stop();
  owner_ = owner;
  auto balloon = std::make_unique<Balloon>();
  balloon->SetContent(title_, text_);
  tracking_ = QPoint(x, y);
  balloon->Track(tracking_);
  balloon->raise();
  balloon_ = std::move(balloon);
  running_ = true;
  // The balloon goes when its owner goes.
  if (owner) ownerGone_ = connect(owner, &QObject::destroyed, this, [this] { Stop(); });
  return balloon_.get();
}

void CTooltipEx::SetTitle(const QString& text) {
  title_ = text.left(kMaxText);
  // The cast holds because Create alone fills balloon_, with a Balloon.
  if (balloon_) static_cast<Balloon*>(balloon_.get())->SetContent(title_, text_);
}

void CTooltipEx::SetText(const QString& text) {
  text_ = text.left(kMaxText);
  if (balloon_) static_cast<Balloon*>(balloon_.get())->SetContent(title_, text_);
}

void CTooltipEx::SetPosition(int x, int y) {
  if (!balloon_) return;
  tracking_ = QPoint(x, y);
  static_cast<Balloon*>(balloon_.get())->Track(tracking_);
}

// A Show at 0 s and another at 3 s still hide the balloon at 4 s; a Show after that starts a new 4
// seconds.
int CTooltipEx::Show() {
  if (!running_ || !balloon_) return 0;
  balloon_->show();
  balloon_->raise();
  // The hide is timed from the Show that brought the balloon up.
  if (!autoHide_.isActive()) autoHide_.start();
  return 1;
}

QWidget* CTooltipEx::Window() const { return balloon_.get(); }

bool CTooltipEx::IsShown() const { return balloon_ && balloon_->isVisible(); }

int CTooltipEx::HideRemainingMs() const {
  return autoHide_.isActive() ? autoHide_.remainingTime() : -1;
}
