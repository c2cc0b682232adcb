/*
 * Turns two choices, a day and a kind of event, into rows of a four-column table. OnSearch runs on
 * the search button or by a direct call: it reads both widgets, has LogKindFilterFor build the
 * filter, lets SearchLogFile read the log and puts the result in place of the previous rows. The
 * constructor does not search, so the table starts empty. SetDate and SetKind only move the
 * widgets, and a caller who wants rows must run OnSearch afterwards.
 */
#include "core/log_query/dlg_log_query.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <vector>

#include "base_services/log_recorder.h"
#include "test_probe/test_probe.h"
#include "core/log_query/log_search.h"
#include "core/users/operator_context.h"

namespace {

// The entries of the kind list, in the order of the kinds.
const char* const kKindKeys[palomer::kLogKindCount] = {
    "IDS_ALL", "IDS_LOCAL_PLAY", "IDS_PREVIEW", nullptr /* "PTZ" */, "IDS_RECORD2", "IDS_CAPTURE2", "IDS_SYSTEM"};

}  // namespace

DlgLogQuery::DlgLogQuery(palomer::OperatorContext& context, QWidget* parent) : QDialog(parent), context_(context) {
  setWindowTitle(context_.GetLangText("IDS_LOGQUERY"));
  // Closing the window deletes it, so it has to be created with new, and a pointer kept elsewhere
  // is dead after the close.
  setAttribute(Qt::WA_DeleteOnClose);

  date_ = new QDateEdit(QDate::currentDate(), this);
  date_->setCalendarPopup(true);
  date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  kinds_ = new QComboBox(this);
  // The position of an entry is the kind number OnSearch hands to LogKindFilterFor, so reordering
  // this list means changing that switch too.
  for (const char* key : kKindKeys) kinds_->addItem(key ? context_.GetLangText(key) : QStringLiteral("PTZ"));
  kinds_->setCurrentIndex(0);
  search_ = new QPushButton(context_.GetLangText("IDS_LOGSEARCH"), this);
  connect(search_, &QPushButton::clicked, this, &DlgLogQuery::OnSearch);

  list_ = new QTableWidget(0, 4, this);
  list_->setHorizontalHeaderLabels({context_.GetLangText("IDS_STRUSER"), context_.GetLangText("IDS_STRTYPE"),
                                    context_.GetLangText("IDS_STRTIME"), context_.GetLangText("IDS_STRDEVICE")});
  for (int c = 0; c < 4; ++c) list_->setColumnWidth(c, kColumnWidth);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(true);
  list_->verticalHeader()->hide();
  list_->horizontalHeader()->setStretchLastSection(false);

  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(context_.GetLangText("IDS_STRDATE"), this), 0, 0);
  layout->addWidget(date_, 0, 1);
  layout->addWidget(new QLabel(context_.GetLangText("IDS_STRTYPE"), this), 0, 2);
  layout->addWidget(kinds_, 0, 3);
  layout->addWidget(search_, 0, 4);
  layout->setColumnStretch(5, 1);
  layout->addWidget(list_, 1, 0, 1, 6);
  resize(4 * kColumnWidth + 40, 480);
}

void DlgLogQuery::SetDate(const QDate& day) { date_->setDate(day); }
void DlgLogQuery::SetKind(int index) { kinds_->setCurrentIndex(index); }

void DlgLogQuery::OnSearch() {
  // The search compares the day as text with the date field of a line, so it is written without
  // the dashes that the date box displays.
  const std::string day = date_->date().toString(QStringLiteral("yyyyMMdd")).toStdString();
  const palomer::LogKindFilter filter = palomer::LogKindFilterFor(
      kinds_->currentIndex(), [this](const char* key) { return context_.GetLangText(key).toStdString(); });
  const std::vector<palomer::LogRow> rows = palomer::SearchLogFile(context_.Log().path(), day, filter);

  // Repainting is held back while the cells are replaced and must be switched on again below, or
  // the table would stay frozen.
  list_->setUpdatesEnabled(false);
  list_->clearContents();
  list_->setRowCount(static_cast<int>(rows.size()));
  std::vector<QStringList> shown;
  // The copies in shown are made for the test probe alone; without it the list stays empty.
  shown.reserve(palomer::TestProbeEnabled() ? rows.size() : 0);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const palomer::LogRow& row = rows[static_cast<std::size_t>(r)];
    const QStringList cells{QString::fromStdString(row.user), QString::fromStdString(row.event),
                            QString::fromStdString(row.time), QString::fromStdString(row.device)};
    // The table takes ownership of the item, so each cell needs its own new one.
    for (int c = 0; c < 4; ++c) list_->setItem(r, c, new QTableWidgetItem(cells[c]));
    if (palomer::TestProbeEnabled()) shown.push_back(cells);
  }
  list_->setUpdatesEnabled(true);
  palomer::ReportRows(QStringLiteral("logquery"), shown);
}

int DlgLogQuery::RowCount() const { return list_->rowCount(); }

QString DlgLogQuery::Text(int row, int column) const {
  const QTableWidgetItem* item = list_->item(row, column);
  return item ? item->text() : QString();
}

void DlgLogQuery::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // This runs each time the window is shown, not just the first.
  palomer::ReportShown(QStringLiteral("logquery"), this,
                       {{"date", date_}, {"kind", kinds_}, {"search", search_}, {"list", list_}});
}
