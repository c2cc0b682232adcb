/*
 * Edits the serial settings that each channel uses for pan and tilt control, held in entries_
 * mostly as list positions. A reply from the device passes through TakeEntries, which takes or
 * rejects it as a whole, and ShowEntry puts the current channel's entry into the lists. Picks,
 * restored defaults and copies to other channels change entries_ only. The device gets them when
 * OnApply sends the first count_ entries, which it refuses to do until read_ tells of an accepted
 * read; a refresh that is accepted replaces unsaved edits.
 */
#include "config/dvr/dlg_ptz_config.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

// Layout in pixels.
constexpr int kLeft = 40, kListIndent = 125, kListWidth = 90, kRowHeight = 24;
constexpr int kGroupTop = 96, kGroupWidth = 568, kGroupHeight = 200, kRowStep = 28;
constexpr int kCopyWidth = 153, kCopyHeight = 23, kCopyLeftOfRow = 200;

// The settings lists in the order of their rows.
struct SettingRow {
  int label_id;
  const char* key;
  int list_id;
};
// The rows must stay in the order of the Row enum: the lists are created by row index here and
// filled by enum name elsewhere. Swapping two rows would put, say, the baud rates into the address
// list.
constexpr SettingRow kRows[] = {
    {934, "IDS_STRPROTOCOL", CDlgPTZConfig::kIdProtocol}, {929, "IDS_STRSERIALNUM", CDlgPTZConfig::kIdAddress},
    {930, "IDS_STRBAUDRATE", CDlgPTZConfig::kIdBaud},     {931, "IDS_STRDATABIT", CDlgPTZConfig::kIdDataBits},
    {932, "IDS_STRSTOPBIT", CDlgPTZConfig::kIdStopBits},  {933, "IDS_STRVERIFY", CDlgPTZConfig::kIdParity},
};
enum Row : std::size_t { kProtocol, kAddress, kBaud, kDataBits, kStopBits, kParity };

using PtzEntries = std::array<CDlgPTZConfig::Entry, CDlgPTZConfig::kMaxChannels>;

// A value outside the list shows no item instead of a wrong one: 4 in the four-item baud list
// leaves it blank. The entry itself is untouched, so saving sends that value back as it came.
void SelectValue(QComboBox* list, std::int64_t value) {
  list->setCurrentIndex(value >= 0 && value < list->count() ? static_cast<int>(value) : -1);
}

}  // namespace

CDlgPTZConfig::CDlgPTZConfig(const PageContext& context, QWidget* parent)
    : CDvrConfigPage(context, parent), picker_(context.op, this) {
  picker_.SetWorker(context.worker);
  BuildControls();
  AddButtonRow(kIdRestore, kIdApply, kIdRefresh);
  // Until this is set, resizeEvent leaves the copy button alone, since copy_ is null before
  // BuildControls creates it.
  layout_ready_ = true;
  PlaceCopyButton();
  connect(SaveButton(), &QPushButton::clicked, this, [this] { OnApply(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { ShowChannel(true); });
  connect(copy_, &QPushButton::clicked, this, [this] { OnCopy(); });
  // The direct connection runs OnCopied inside the picker's signal, so the ticks are read before
  // the picker goes on.
  connect(&picker_, &CDlgCopyChannelTo::configNotify, this, [this](int code, int) {
    if (code == kCfgNotifyCopyChannels) OnCopied();
  }, Qt::DirectConnection);
}

void CDlgPTZConfig::BuildControls() {
  auto label = [this](int id, const char* key, int x, int y, int w) {
    CLabel* l = AddLabel(key, QRect(), kLabelSize);
    l->setObjectName(QString::number(id));
    l->setGeometry(x, y, w, kRowHeight);
    return l;
  };
  auto list = [this](int id, int x, int y) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString::number(id));
    box->setGeometry(x, y, kListWidth, kRowHeight);
    return box;
  };

  label(400, "IDS_CHANNEL", kLeft, 20, 120);
  channel_ = list(kIdChannel, kLeft + kListIndent, 20);
  label(928, "IDS_STRPTZCONTROL", kLeft, 62, 240);
  group_ = new QGroupBox(this);
  group_->setObjectName(QStringLiteral("491"));
  group_->setGeometry(kLeft - 10, kGroupTop, kGroupWidth, kGroupHeight);
  // The group box is a sibling of the lists, not their parent, so it is kept beneath them.
  group_->lower();
  int y = kGroupTop + 20;
  for (std::size_t r = 0; r < settings_.size(); ++r) {
    label(kRows[r].label_id, kRows[r].key, kLeft + 10, y, 120);
    settings_[r] = list(kRows[r].list_id, kLeft + 10 + kListIndent, y);
    const int id = kRows[r].list_id;
    // Uses activated, which Qt emits only for a user's choice; ShowEntry can therefore set the
    // lists without writing back through OnPicked.
    connect(settings_[r], qOverload<int>(&QComboBox::activated), this, [this, id](int i) { OnPicked(id, i); });
    y += kRowStep;
  }
  settings_[kProtocol]->addItems({Text("IDS_STRPELCOD"), Text("IDS_STRPELCOP")});
  // Position 0 stands for address 1, so the address is the one setting stored as position plus
  // one.
  for (int a = 1; a <= 255; ++a) settings_[kAddress]->addItem(QString::number(a));
  // In this list and the three below, the position is the stored value, so the order is part of
  // the record's meaning: 3 is 9600 baud, and 0 in the data bits list is 8 bits.
  settings_[kBaud]->addItems({"1200", "2400", "4800", "9600"});
  settings_[kDataBits]->addItems({"8", "7", "6", "5"});
  settings_[kStopBits]->addItems({"1", "2"});
  settings_[kParity]->addItems(
      {Text("IDS_STRNONE"), Text("IDS_STROdd"), Text("IDS_STREVEN"), Text("IDS_STRMARK"), Text("IDS_STRSPACE")});
  for (QComboBox* box : settings_) box->setCurrentIndex(0);
  copy_ = AddButton("IDS_STRSETCOPY", QRect());
  copy_->setObjectName(QString::number(kIdCopy));
  connect(channel_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnChannel(i); });
  FillChannelList();
}

void CDlgPTZConfig::resizeEvent(QResizeEvent* event) {
  CDvrConfigPage::resizeEvent(event);
  if (layout_ready_) PlaceCopyButton();
}

void CDlgPTZConfig::PlaceCopyButton() {
  // The division drops the remainder: a width of 1000 gives 3 * 202 = 606, and the button starts
  // 200 to the left of that, at 406.
  const int row_x = 3 * (width() / 5 + 2);
  copy_->setGeometry(row_x - kCopyLeftOfRow, height() - 58, kCopyWidth, kCopyHeight);
}

QComboBox* CDlgPTZConfig::List(int id) const {
  if (id == kIdChannel) return channel_;
  for (std::size_t r = 0; r < settings_.size(); ++r)
    if (kRows[r].list_id == id) return settings_[r];
  return nullptr;
}

void CDlgPTZConfig::FillChannelList() {
  channel_->clear();
  const QString prefix = Text("IDS_CHANNEL");
  for (int i = 1; i <= count_; ++i) channel_->addItem(prefix + QString::number(i));
  channel_->setCurrentIndex(count_ > 0 ? 0 : -1);
  // Setting the index from code does not emit activated, so the current channel is moved to 0 here
  // to match the list.
  current_ = 0;
}

int CDlgPTZConfig::LoadParams() {
  if (!Session()) return -1;
  Session()->GetDeviceCaps(caps_.data());
  ShowWriteButtons();

  // The channel count and the entries in one series: a device that does not
  // answer costs one wait.
  records::dvr::DevCaps caps;
  // Starts from the count in hand, which stays in use when the capabilities cannot be read.
  int channels = count_;
  auto got = std::make_unique<PtzEntries>();
  int returned = 0;
  const std::vector<int> r =
      ReadSeries({[&](void* h) {
                    const int result = records::dvr::Read(h, &caps);
                    // The clamp protects the fixed arrays: a device reporting 32 channels is
                    // handled as 16.
                    if (result == 0) channels = std::clamp<std::int32_t>(caps.channels, 0, kMaxChannels);
                    return result;
                  },
                  [&](void* h) {
                    // Set inside the call, because the channel count is known only once the read
                    // before it has run.
                    returned = channels;
                    return records::dvr::ReadList(h, std::span<Entry>(*got), &returned);
                  }});
  if (r[0] == 0)
    count_ = channels;
  else
    Message("IDS_GETDEVCAPS");
  // Must follow the new count_ and come before TakeEntries, which compares the reply with count_
  // and shows the current channel.
  FillChannelList();
  TakeEntries(r[1], returned, *got);
  return 0;
}

void CDlgPTZConfig::ResetRecords() {
  for (Entry& e : entries_) e = {};
  // Blocks OnApply until entries have been read again, so the blank ones just set are not sent.
  read_ = false;
  count_ = kMaxChannels;
  FillChannelList();
  ShowChannel(false);
}

int CDlgPTZConfig::ShowChannel(bool from_device) {
  if (!Session()) return -1;
  if (from_device) {
    auto got = std::make_unique<PtzEntries>();
    // Goes in as the number of entries asked for and comes back as the number the device reports.
    int returned = count_;
    const std::vector<int> r =
        ReadSeries({[&](void* h) { return records::dvr::ReadList(h, std::span<Entry>(*got), &returned); }});
    TakeEntries(r[0], returned, *got);
    return 0;
  }
  ShowEntry();
  return 0;
}

void CDlgPTZConfig::TakeEntries(int result, int returned, const PtzEntries& got) {
  if (result != 0) {
    RefreshFailed(QStringLiteral("PTZ Cfg:"));
    return;
  }
  // The device's own count: above 16 only the first 16 came, as asked.
  const int usable = std::min(returned, kMaxChannels);
  // With count_ at 4, a reply of 8 is dropped whole; with count_ at 16, a reported 32 is cut to 16
  // and accepted.
  if (usable != count_ || usable < 0) return;  // another number of channels: lists unchanged
  returned = usable;
  for (int i = 0; i < returned; ++i) entries_[static_cast<std::size_t>(i)] = got[static_cast<std::size_t>(i)];
  read_ = true;
  // The current channel must be among the entries the device sent.
  bool found = false;
  // Compares the channel number inside each entry, which counts from 0 like current_.
  for (int i = 0; i < returned; ++i)
    found = found || entries_[static_cast<std::size_t>(i)].channel == current_;
  if (!found) {
    MessageText(QStringLiteral("PTZ Cfg:") + Text("IDS_INVALIDCHANNEL"));
    return;
  }
  ShowEntry();
}

void CDlgPTZConfig::ShowEntry() {
  if (current_ < 0 || current_ >= count_) return;
  const Entry& e = entries_[static_cast<std::size_t>(current_)];
  SelectValue(settings_[kProtocol], e.protocol);
  // Address 1 becomes position 0; a stored 0 becomes -1 and shows no item.
  SelectValue(settings_[kAddress], static_cast<int>(e.address) - 1);
  SelectValue(settings_[kBaud], e.baud);
  SelectValue(settings_[kDataBits], e.data_bits);
  SelectValue(settings_[kStopBits], e.stop_bits);
  SelectValue(settings_[kParity], e.parity);
}

void CDlgPTZConfig::OnChannel(int index) {
  if (index < 0 || index >= count_) return;
  current_ = index;
  // Shows the page's copy without a read, so unsaved picks on other channels survive the change of
  // channel.
  ShowChannel(false);
}

void CDlgPTZConfig::OnPicked(int id, int index) {
  if (index < 0 || current_ < 0 || current_ >= count_) return;
  Entry& e = entries_[static_cast<std::size_t>(current_)];
  const auto byte = static_cast<std::uint8_t>(index);
  switch (id) {
    case kIdProtocol: e.protocol = index; break;
    // The last position, 254, gives 255, which still fits the byte.
    case kIdAddress: e.address = static_cast<std::uint8_t>(index + 1); break;
    case kIdBaud: e.baud = byte; break;
    case kIdDataBits: e.data_bits = byte; break;
    case kIdStopBits: e.stop_bits = byte; break;
    case kIdParity: e.parity = byte; break;
    default: break;
  }
}

void CDlgPTZConfig::OnApply() {
  if (!Session()) return;
  if (!read_) {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  // The save works on its own copy, owned by the call itself, so later picks cannot change the
  // records being sent.
  auto copy = std::make_shared<PtzEntries>(entries_);
  const int count = count_;
  SaveRecords(
      {[copy, count](void* h) { return records::dvr::WriteList(h, std::span<const Entry>(*copy), count); }});
}

void CDlgPTZConfig::OnRestore() {
  // Resets every channel of the device, not just the one shown, and leaves the channel numbers
  // alone. The values are list positions except for the address, which is the real number.
  for (int i = 0; i < count_; ++i) {
    Entry& e = entries_[static_cast<std::size_t>(i)];
    e.protocol = 0;   // Pelco-D
    e.baud = 3;       // 9600
    e.data_bits = 0;  // 8
    e.stop_bits = 0;  // 1
    e.parity = 1;     // odd
    e.address = 1;
  }
  ShowChannel(false);
}

void CDlgPTZConfig::OnCopy() {
  const int source = channel_->currentIndex();
  if (source < 0 || source >= kMaxChannels) {
    Message("IDS_INVALIDCHANNEL");
    return;
  }
  // The copy itself happens in OnCopied, once the picker signals that channels were chosen.
  picker_.RunForDvr(Session(), source);
}

void CDlgPTZConfig::OnCopied() {
  const int from = current_;
  if (from < 0 || from >= count_) return;
  for (int i = 0; i < count_; ++i) {
    if (!picker_.Ticked(i)) continue;
    Entry& e = entries_[static_cast<std::size_t>(i)];
    e = entries_[static_cast<std::size_t>(from)];
    // The assignment above also brought the source's channel number. Copying channel 0 to 3 would
    // otherwise leave entry 3 claiming to be channel 0.
    e.channel = i;
  }
}

}  // namespace palomer::config
