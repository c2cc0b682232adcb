/*
 * Keeps one copy each of the device's system and daylight records and lets the lists edit those
 * copies directly. LoadParams relabels the standard list for the device type and reads both
 * records; the Show methods turn record values into list selections, and OnPicked turns an
 * operator's choice back into a record value. OnSave sends the copies as they stand, without
 * reading the lists. The two read flags gate saving: each is set by a successful read and both are
 * cleared by ResetRecords.
 */
#include "config/dvr/dlg_system_setting.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include "devices/dvr_session.h"
#include "ui/caption_fit.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

using records::dvr::DaylightAttr;

// Layout in pixels: a label column, rows 30 apart, value controls beside it.
constexpr int kLabelX = 80, kLabelWidth = 160, kRowHeight = 30, kValueX = kLabelX + 185;
constexpr int kValueWidth = 120, kValueHeight = 22, kFrameWidth = 690;
// The daylight title works out to 50 + 60 + 96 = 206, clear of the system frame, which runs from y
// 70 to 160.
constexpr int kSystemTitleY = 50, kDaylightTitleY = 50 + 2 * kRowHeight + 96;

// A position in these tables is the value stored in the record, counted from 0: start_month 2
// shows IDS_STRMARCH, and picking that item stores 2 again.
const char* const kWeeks[] = {"IDS_STRFIRST", "IDS_STRSECOND", "IDS_STRTHIRD", "IDS_STRFOURTH", "IDS_STRFIFTH"};
const char* const kMonths[] = {"IDS_STRJANUARY", "IDS_STRFEBRUARY", "IDS_STRMARCH",     "IDS_STRAPRIL",
                               "IDS_STRMAY",     "IDS_STRJUNE",     "IDS_STRJULY",      "IDS_STRAUGUEST",
                               "IDS_STRSEPTEMBER", "IDS_STROCTOBER", "IDS_STRNOVEMBER", "IDS_STRDECEMBER"};
const char* const kLanguages[] = {"IDS_CHINESE", "IDS_ENGLISH", "IDS_RUSSIAN", "IDS_PORTUGUESE",
                                  "IDS_FARSI",   "IDS_ITALIAN", "IDS_GERMAN",  "IDS_SPAISH"};

// Selects `value` when a list item stands for it, none otherwise.
void SelectValue(QComboBox* list, std::int64_t value) {
  // An index of -1 leaves the list blank, for example for hour 24 in a list of 24 items. The
  // record keeps its 24, because nothing is written back until the operator picks an item.
  list->setCurrentIndex(value >= 0 && value < list->count() ? static_cast<int>(value) : -1);
}

}  // namespace

// The switch must stay first: ApplySwitchRule reads entry 0 as the on/off list and enables or
// disables the rest. daylight_lists_ runs parallel to this table, index by index.
const std::array<CDlgSystemSetting::RuleList, 7> CDlgSystemSetting::kDaylightLists = {{
    {kIdDaylight, &DaylightAttr::on},
    {kIdStartWeek, &DaylightAttr::start_week},
    {kIdStartMonth, &DaylightAttr::start_month},
    {kIdStartHour, &DaylightAttr::start_hour},
    {kIdEndWeek, &DaylightAttr::end_week},
    {kIdEndMonth, &DaylightAttr::end_month},
    {kIdEndHour, &DaylightAttr::end_hour},
}};

CDlgSystemSetting::CDlgSystemSetting(const PageContext& context, QWidget* parent)
    : CDvrConfigPage(context, parent) {
  BuildControls();
  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  connect(SaveButton(), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { RefreshParams(1); });
}

void CDlgSystemSetting::BuildControls() {
  auto label = [this](int id, const char* key, int x, int y, int w, int h) {
    CLabel* l = AddLabel(key, QRect(), kLabelSize);
    l->setObjectName(QString::number(id));
    l->setGeometry(x, y, w, h);
    palomer::ui::FitCaption(l);
    return l;
  };
  auto list = [this](int id, int x, int y) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString::number(id));
    box->setGeometry(x, y, kValueWidth, kValueHeight);
    // QComboBox sends activated only when the user picks an item, not for setCurrentIndex. Showing
    // a record therefore cannot write into it, and a blank selection does not overwrite an
    // unlisted value.
    connect(box, qOverload<int>(&QComboBox::activated), this, [this, id](int i) { OnPicked(id, i); });
    return box;
  };
  auto frame = [this](int id, int title_y, int height) {
    auto* group = new QGroupBox(this);
    group->setObjectName(QString::number(id));
    group->setGeometry(kLabelX - 8, title_y + kRowHeight - 10, kFrameWidth, height);
    // The frame starts 20 below the top of its title, while the title label is 25 or 30 high, so
    // it is sent to the back to keep it from covering the caption.
    group->lower();
  };

  // The system group: language and video standard.
  int y = kSystemTitleY;
  label(525, "IDS_OTHERSETTING", kLabelX, y, kLabelWidth, kRowHeight);
  frame(532, y, 90);
  y += kRowHeight;
  label(526, "IDS_LANGUAGE", kLabelX, y, kLabelWidth, kRowHeight);
  language_ = list(kIdLanguage, kValueX, y);
  for (const char* key : kLanguages) language_->addItem(Text(key));
  language_->setEnabled(false);  // shows the device's value only
  y += kRowHeight;
  standard_label_ = label(kIdStandardLabel, "IDS_TVMODE", kLabelX, y, kLabelWidth, kRowHeight);
  standard_ = list(kIdStandard, kValueX, y);
  standard_->addItems({QStringLiteral("PAL"), QStringLiteral("NTSC")});
  standard_->setEnabled(false);

  // The daylight group: on/off and the start and end rules.
  y = kDaylightTitleY;
  label(535, "IDS_DAYLIGHT", kLabelX, y, 220, 25);
  frame(536, y, 160);
  y += kRowHeight;
  label(283, "IDS_STATDAYLIGHTSAVINGTIME", kLabelX, y, kLabelWidth, kRowHeight);
  QComboBox* on = list(kIdDaylight, kValueX, y);
  on->addItems({Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
  QStringList hours;
  for (int h = 0; h < 24; ++h) hours << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
  struct RuleRow {
    int before_week, between, week, month, hour;
    const char* before_key;
    const char* between_key;
  };
  const RuleRow rows[] = {{375, 376, kIdStartWeek, kIdStartMonth, kIdStartHour, "IDS_STATDST1", "IDS_STATDST2"},
                          {378, 379, kIdEndWeek, kIdEndMonth, kIdEndHour, "IDS_STATDST3", "IDS_STATDST4"}};
  std::array<QComboBox*, 7> made{};
  made[0] = on;
  std::size_t next = 1;
  for (const RuleRow& r : rows) {
    y += kRowHeight;
    label(r.before_week, r.before_key, kLabelX, y, kLabelWidth, kRowHeight);
    QComboBox* week = list(r.week, kValueX, y);
    for (const char* key : kWeeks) week->addItem(Text(key));
    const int month_x = kValueX + kValueWidth + 70;
    label(r.between, r.between_key, kValueX + kValueWidth + 5, y, 60, kRowHeight);
    QComboBox* month = list(r.month, month_x, y);
    for (const char* key : kMonths) month->addItem(Text(key));
    QComboBox* hour = list(r.hour, month_x + 135, y);
    hour->addItems(hours);
    made[next++] = week;
    made[next++] = month;
    made[next++] = hour;
  }
  // In the order of kDaylightLists.
  for (std::size_t i = 0; i < kDaylightLists.size(); ++i)
    for (QComboBox* box : made)
      if (box->objectName().toInt() == kDaylightLists[i].id) daylight_lists_[i] = box;
  for (QComboBox* box : {language_, standard_}) box->setCurrentIndex(0);
  for (QComboBox* box : daylight_lists_) box->setCurrentIndex(0);
  ApplySwitchRule();
}

QComboBox* CDlgSystemSetting::List(int id) const {
  if (id == kIdLanguage) return language_;
  if (id == kIdStandard) return standard_;
  for (std::size_t i = 0; i < kDaylightLists.size(); ++i)
    if (kDaylightLists[i].id == id) return daylight_lists_[i];
  return nullptr;
}

int CDlgSystemSetting::LoadParams() {
  if (!Session()) return -1;
  ShowWriteButtons();
  // Mains frequency on one device type, the (read-only) video standard on
  // every other.
  const bool mains = Session()->GetStreamTypeCode() == kMainsStreamType;
  // Rebuilt on every load because the next session may be another device type. This has to come
  // before the read: clearing drops the selection, and ShowSystem then picks item system_.standard
  // again, so 1 shows as 60 HZ or NTSC.
  standard_->clear();
  if (mains) {
    StyleLabel(*standard_label_, "IDS_POWER", kLabelSize);
    standard_->addItems({QStringLiteral("50 HZ"), QStringLiteral("60 HZ")});
  } else {
    StyleLabel(*standard_label_, "IDS_TVMODE", kLabelSize);
    standard_->addItems({QStringLiteral("PAL"), QStringLiteral("NTSC")});
  }
  standard_->setEnabled(mains);
  return RefreshParams(1);
}

// Dropping both flags makes OnSave refuse until both records have been read again.
void CDlgSystemSetting::ResetRecords() {
  system_ = {};
  daylight_ = {};
  system_read_ = daylight_read_ = false;
  ShowDaylight();
  ShowSystem();
}

int CDlgSystemSetting::RefreshParams(int read_device) {
  if (!Session()) return -1;
  if (read_device != 1) {
    ShowDaylight();
    ShowSystem();
    return 0;
  }
  // Read into copies; the page's records change here once the reads are back.
  auto daylight = daylight_;
  auto system = system_;
  // Results come in the order of the list: r[0] daylight, r[1] system. Each record is taken over
  // by itself, so with r = {0, -1} the new daylight rule shows while the system record and its
  // flag stay as they were.
  const std::vector<int> r = ReadSeries({ReadRecord(&daylight), ReadRecord(&system)});
  if (r[0] == 0) {
    daylight_ = daylight;
    daylight_read_ = true;
    ShowDaylight();
  }
  if (r[1] == 0) {
    system_ = system;
    system_read_ = true;
    ShowSystem();
  }
  if (r[0] != 0 || r[1] != 0) RefreshFailed(QStringLiteral("System Setting:"));
  return 0;
}

void CDlgSystemSetting::ShowDaylight() {
  for (std::size_t i = 0; i < kDaylightLists.size(); ++i)
    SelectValue(daylight_lists_[i], daylight_.*kDaylightLists[i].field);
  ApplySwitchRule();
}

void CDlgSystemSetting::ShowSystem() {
  SelectValue(language_, system_.language);
  SelectValue(standard_, system_.standard);
}

void CDlgSystemSetting::ApplySwitchRule() {
  // The rule lists open only when the switch is on and the record's mode is 1; with mode 0 they
  // stay disabled even if the switch shows on. The switch is read from its list, so ShowDaylight
  // has to select the values first.
  const bool custom = daylight_lists_[0]->currentIndex() == 1 && daylight_.mode == 1;
  for (std::size_t i = 1; i < daylight_lists_.size(); ++i) daylight_lists_[i]->setEnabled(custom);
}

void CDlgSystemSetting::OnPicked(int id, int index) {
  if (index < 0) return;
  if (id == kIdStandard) {
    system_.standard = index;
    return;
  }
  // The index fits the byte field, as the longest of these lists has 24 items.
  for (std::size_t i = 0; i < kDaylightLists.size(); ++i)
    if (kDaylightLists[i].id == id) daylight_.*kDaylightLists[i].field = static_cast<std::uint8_t>(index);
  if (id == kIdDaylight) ApplySwitchRule();
}

void CDlgSystemSetting::OnSave() {
  if (!Session()) return;
  if (!system_read_ || !daylight_read_) {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  // The window hears of the written standard before the daylight record goes.
  SaveRecords({WriteRecord(system_), WriteRecord(daylight_)}, false, [this](std::size_t done) {
    if (done == 0) emit configNotify(kCfgNotifyVideoStandard, 0);
  });
}

void CDlgSystemSetting::OnRestore() {
  // Changes only the page's copy: RefreshParams(0) shows it again without asking the device, which
  // learns of it on the next save. The week, month and hour values are kept.
  daylight_.on = 0;
  RefreshParams(0);
}

}  // namespace palomer::config
