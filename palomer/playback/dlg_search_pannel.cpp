/*
 * Shows a month calendar whose bold days come from a bit mask read on the device worker, and
 * passes the chosen day to the source and the file list. A new selection, a scroll to another
 * month and a refresh all lead to MonthQuery, which queues the device call. The answer returns to
 * the window's thread, is dropped if the source changed meanwhile, and otherwise marks the days
 * before any follow-up step runs. The refresh button is disabled while a query or a refresh's
 * search is under way.
 */
#include "playback/dlg_search_pannel.h"

#include <QCalendarWidget>
#include <QPainter>
#include <QTextCharFormat>

#include "core/users/operator_context.h"
#include "playback/device_worker.h"
#include "playback/dlg_file_list.h"
#include "playback/playback_source.h"
#include "ui/resource_images.h"
#include "ui/style_button.h"

namespace pb = palomer::playback;

CDlgSearchPannel::CDlgSearchPannel(palomer::OperatorContext& context, pb::DeviceWorker& worker, CDlgFileList& files,
                                   QWidget* parent)
    : QWidget(parent), context_(context), worker_(worker), files_(files) {
  calendar_ = new QCalendarWidget(this);
  calendar_->setGridVisible(false);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar_->setStyleSheet(
      "QCalendarWidget QWidget { alternate-background-color: #3E5162; }"
      "QCalendarWidget QAbstractItemView { background: #3E5162; color: black; }"
      "QCalendarWidget QWidget#qt_calendar_navigationbar { background: #1E2A38; }"
      "QCalendarWidget QToolButton { color: #BABABA; }");
  refresh_ = new StyleButton(this);
  refresh_->SetDlgCtrlID(kIdRefresh);
  refresh_->LoadImage(512, "PNG", 69, 81, 95);
  refresh_->SetTextColor(QColor(0xC6, 0xC5, 0xC8));
  refresh_->setText(Text("IDS_STRREFLASH"));
  connect(calendar_, &QCalendarWidget::selectionChanged, this, &CDlgSearchPannel::OnSelChange);
  // Scrolling to another month moves the selection there, as the month
  // calendar does.
  connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
    const QDate sel = calendar_->selectedDate();
    // A page that turned because a day in another month was picked already holds the selection, so
    // there is nothing to move.
    if (sel.year() == year && sel.month() == month) return;
    const QDate first(year, month, 1);
    // The day is cut to the new month's length: from 31 January a scroll to February 2023 selects
    // the 28th. The change of selection then starts the month query through OnSelChange.
    calendar_->setSelectedDate(QDate(year, month, std::min(sel.day(), first.daysInMonth())));
  });
  connect(refresh_, &QAbstractButton::clicked, this, &CDlgSearchPannel::OnRefresh);
  connect(&files_, &CDlgFileList::searchFinished, this, &CDlgSearchPannel::OnSearchFinished);
  connect(&files_, &CDlgFileList::calendarEnabled, this, &CDlgSearchPannel::SetCalendarEnabled);
}

QString CDlgSearchPannel::Text(const char* key) const { return context_.GetLangText(key); }

void CDlgSearchPannel::SetSource(pb::PlaybackSource* source) {
  source_ = source;
  // Answers still under way for the previous source carry the old number and are dropped on
  // arrival.
  ++generation_;
  ApplyDayMask(0, 0, 0);
  const QDate today = QDate::currentDate();
  stored_ = QDate();
  {
    // With signals blocked, the jump to today does not run OnSelChange; the single query at the
    // end reads the month.
    const QSignalBlocker block(calendar_);
    calendar_->setSelectedDate(today);
    calendar_->setCurrentPage(today.year(), today.month());
  }
  if (!source_) return;
  stored_ = today;
  source_->SetPlaybackDate({today.year(), today.month(), today.day()});
  MonthQuery();
}

void CDlgSearchPannel::MonthQuery(std::function<void()> then) {
  const QDate sel = calendar_->selectedDate();
  const int year = sel.year(), month = sel.month();
  // The job gets copies, because the calendar and the members belong to the window's thread. The
  // source is a plain pointer and must outlive the queued job.
  pb::PlaybackSource* source = source_;
  const int generation = generation_;
  refresh_->setEnabled(false);
  const bool queued = worker_.Run([this, source, year, month, generation, then] {
    std::uint32_t mask = 0;
    // No device (or one that offers no playback): no bold day.
    const int status = source ? source->Calendar(year, month, &mask) : static_cast<int>(0x80060000u);
    // Any status but 0 counts as a month without recordings, whatever the call left in the mask.
    if (status != 0) mask = 0;
    QMetaObject::invokeMethod(
        this,
        [this, year, month, mask, generation, then] {
          // Runs on the window's thread, where the number is also changed, so no lock is needed.
          if (generation != generation_) return;
          // The mask is stored and the button enabled before the follow-up step, which reads the
          // one and may disable the other again.
          ApplyDayMask(year, month, mask);
          refresh_->setEnabled(true);
          if (then) then();
        },
        Qt::QueuedConnection);
  });
  // A job that was not queued brings no answer to enable the button.
  if (!queued) refresh_->setEnabled(true);
}

void CDlgSearchPannel::ApplyDayMask(int year, int month, std::uint32_t mask) {
  // A null date clears the formats of all days, so no bold day of an earlier month remains.
  calendar_->setDateTextFormat(QDate(), QTextCharFormat());
  day_mask_ = mask;
  mask_year_ = year;
  mask_month_ = month;
  // Year 0 only clears: no mask month is left for a selected day to match.
  if (year == 0) return;
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setForeground(QColor(0xFF, 0xFF, 0xFF));
  const QDate first(year, month, 1);
  // Bit 0 stands for day 1: a mask of 0x5 marks days 1 and 3. Bits past the month's end are
  // ignored.
  for (int d = 1; d <= first.daysInMonth() && d <= 31; ++d)
    if (mask & (1u << (d - 1))) calendar_->setDateTextFormat(QDate(year, month, d), bold);
}

bool CDlgSearchPannel::IsBold(const QDate& day) const {
  return calendar_->dateTextFormat(day).fontWeight() == QFont::Bold;
}

void CDlgSearchPannel::OnSelChange() {
  const QDate sel = calendar_->selectedDate();
  // Compared with the last day handed on, so a repeated signal starts no second query. A new day
  // reads its month again even when the month is the same.
  if (sel == stored_) return;
  MonthQuery();
  stored_ = sel;
  if (source_) source_->SetPlaybackDate({sel.year(), sel.month(), sel.day()});
}

void CDlgSearchPannel::OnRefresh() {
  refresh_->setEnabled(false);
  refresh_->setText(Text("IDS_STRREFLASHING"));
  MonthQuery([this] {
    // The month's answer has just enabled the button; it stays off until the search ends.
    refresh_->setEnabled(false);
    const QDate sel = calendar_->selectedDate();
    // The selection may have moved while the query ran, so the mask counts only if it belongs to
    // the selected month. The 12th tests bit 11.
    if (sel.year() == mask_year_ && sel.month() == mask_month_ && (day_mask_ & (1u << (sel.day() - 1)))) {
      files_.SearchDay({sel.year(), sel.month(), sel.day()});
    } else {
      files_.ClearForDay();
      // No search was started here, so its end is called directly to restore the button.
      OnSearchFinished();
    }
  });
}

void CDlgSearchPannel::OnSearchFinished() {
  refresh_->setText(Text("IDS_STRREFLASH"));
  refresh_->setEnabled(true);
}

void CDlgSearchPannel::SetCalendarEnabled(bool enabled) { calendar_->setEnabled(enabled); }

void CDlgSearchPannel::resizeEvent(QResizeEvent*) {
  const int w = width(), h = height();
  // In a panel 300 by 200 the button lands at (229, 175), and the calendar above it ends at y 173,
  // two pixels short of it.
  refresh_->setGeometry(w - 67 - 4, h - 23 - 2, 67, 23);
  calendar_->setGeometry(4, 2, w - 8, h - 23 - 6);
}

void CDlgSearchPannel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect().adjusted(1, 1, -2, -2), QColor(52, 65, 81));
  // The border pictures: the left edge, and the right edge beside the
  // calendar and beside the refresh button below it.
  const int calendar_end = calendar_->geometry().bottom() + 1;
  const QImage left = palomer::ui::LoadBitmapResource(kLeftBorderBitmap);
  const QImage right = palomer::ui::LoadBitmapResource(kRightBorderBitmap);
  const QImage lower = palomer::ui::LoadBitmapResource(kLowerRightBorderBitmap);
  // Each picture keeps its own width and is stretched to the height it covers; one that did not
  // load is skipped. The two on the right meet at the first row below the calendar.
  if (!left.isNull()) p.drawImage(QRect(0, 0, left.width(), height()), left);
  if (!right.isNull()) p.drawImage(QRect(width() - right.width(), 0, right.width(), calendar_end), right);
  if (!lower.isNull())
    p.drawImage(QRect(width() - lower.width(), calendar_end, lower.width(), height() - calendar_end), lower);
}
