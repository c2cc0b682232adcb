/*
 * Edits the serial settings of each channel's PTZ record through six lists and a channel list.
 * ShowChannel turns record values into list items, and OnSettingPicked does the reverse for the
 * one list the user touched, so the two mappings must be changed together. Picks stay in memory
 * for every channel until Save sends them all, and a read from the device replaces them.
 */
#include "config/ipc_nvr/nvr_ptz_page.h"

#include <QComboBox>
#include <QPushButton>
#include <QResizeEvent>
#include <cstring>

#include "ui/label.h"

namespace palomer::config {
namespace {

constexpr const char* kProtocols[] = {"pelco-d", "pelco-p"};
// The position in this table is also the item number in the baud list, so inserting a rate shifts
// the fixed indexes 4 and 1 used below.
constexpr std::int32_t kBauds[] = {1200, 2400, 4800, 9600, 115200};
constexpr int kRowTop = 50, kRowStep = 35, kRowHeight = 30;

}  // namespace

CDlgPTZSettingNvrIpc::CDlgPTZSettingNvrIpc(const PageContext& context, QWidget* parent)
    : CIpcConfigPage(context, parent) {
  resize(Dlu(0, 0, 491, 323).size());
  // The first caption belongs to the channel list; after it, row r goes to lists_[r - 1], so the
  // captions must keep the order of the List values.
  const char* captions[] = {"IDS_CHANNEL",   "IDS_STRPROTOCOL", "IDS_STRBAUDRATE",   "IDS_STRDATABIT",
                            "IDS_STRSTOPBIT", "IDS_STRVERIFY",   "IDS_STRSERIALNUM"};
  for (int row = 0; row < 7; ++row) {
    CLabel* label = AddLabel(captions[row], QRect());
    // The rows are placed in pixels rather than dialog units, hence the empty rectangle above. Row
    // 6 starts at 50 + 35 * 6 = 260.
    label->setGeometry(150, kRowTop + kRowStep * row, 150, kRowHeight);
    auto* list = new QComboBox(this);
    list->setGeometry(320, kRowTop + kRowStep * row, 150, kRowHeight);
    if (row == 0)
      channel_list_ = list;
    else
      lists_[static_cast<std::size_t>(row - 1)] = list;
  }
  channel_list_->setObjectName(QStringLiteral("channel"));
  channel_list_->addItem(QStringLiteral("CH1"));
  channel_list_->setCurrentIndex(0);
  for (const char* p : kProtocols) lists_[kProtocol]->addItem(QString::fromLatin1(p));
  for (std::int32_t b : kBauds) lists_[kBaud]->addItem(QString::number(b));
  // The list runs downwards, so item i stands for 8 - i bits: item 0 is 8 and item 3 is 5.
  for (int bits = 8; bits >= 5; --bits) lists_[kDataBits]->addItem(QString::number(bits));
  lists_[kStopBits]->addItems({QStringLiteral("1"), QStringLiteral("2")});
  lists_[kParity]->addItems({QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                             QStringLiteral("Mark"), QStringLiteral("Space")});
  for (int a = 1; a <= 256; ++a) lists_[kAddress]->addItem(QString::number(a));
  for (QComboBox* list : lists_) list->setCurrentIndex(0);
  lists_[kBaud]->setCurrentIndex(1);  // 2400

  save_ = new QPushButton(Text("IDS_SAVE"), this);
  refresh_ = new QPushButton(Text("IDS_REFlEST"), this);
  copy_ = new QPushButton(this);
  copy_->hide();
  for (QPushButton* b : {save_, refresh_, copy_}) b->setAutoDefault(false);
  save_->setObjectName(QStringLiteral("save"));
  refresh_->setObjectName(QStringLiteral("refresh"));
  // Set only now that both buttons exist, because resizeEvent moves them and must return early
  // until then.
  layout_ready_ = true;

  connect(channel_list_, &QComboBox::activated, this, [this](int index) {
    current_ = index;
    ShowChannel(false);
  });
  for (int l = 0; l < kListCount; ++l)
    connect(lists_[static_cast<std::size_t>(l)], &QComboBox::activated, this,
            [this, l](int index) { OnSettingPicked(static_cast<List>(l), index); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
}

void CDlgPTZSettingNvrIpc::resizeEvent(QResizeEvent* event) {
  CIpcConfigPage::resizeEvent(event);
  if (!layout_ready_) return;
  // The buttons follow the page size. At 1000 by 600 pixels, save stands at (600, 480) and refresh
  // at (720, 480), 30 pixels behind save's right edge.
  const int x = width() * 3 / 5, y = height() - 120;
  save_->setGeometry(x, y, 90, 30);
  refresh_->setGeometry(x + 120, y, 90, 30);
}

int CDlgPTZSettingNvrIpc::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  count_ = ChannelCount();
  FillChannelList(channel_list_);
  current_ = channel_list_->currentIndex();
  return ShowChannel(true);
}

void CDlgPTZSettingNvrIpc::ResetRecords() {
  for (PtzRecord& r : records_) r = {};
  ClearRead();
  current_ = 0;
  ShowChannel(false);
}

// Shows the current channel, after reading all channels if from_device is set. A failed read
// returns -1 without a message, which is left to the caller, and the controls are still enabled or
// disabled by the channel count. Showing never changes a record, even where a value has no
// matching item.
int CDlgPTZSettingNvrIpc::ShowChannel(bool from_device) {
  count_ = ChannelCount();
  if (from_device) {
    // Every channel's read asks for the whole record.
    if (GetEachChannel(records_, count_) != 0) {
      EnableChannelControls();
      return -1;
    }
    MarkRead();
  }
  EnableChannelControls();
  if (current_ < 0 || current_ >= count_) return 0;
  const PtzRecord& r = records_[static_cast<std::size_t>(current_)];
  const QString protocol = TextOf(r.protocol);
  // Only the exact text "pelco-p" selects item 1; any other text, an empty one included, shows as
  // pelco-d.
  SelectItem(lists_[kProtocol], protocol == QLatin1String("pelco-p") ? 1 : 0);
  const std::int32_t baud = r.baud;
  // The search covers the first four rates, and 4 stands for everything else. So 9600 gives item
  // 3, while 115200 and an unlisted rate both give item 4.
  int baud_item = 4;
  for (int i = 0; i < 4; ++i)
    if (kBauds[i] == baud) baud_item = i;
  SelectItem(lists_[kBaud], baud_item);
  SelectItem(lists_[kDataBits], 8 - r.data_bits);
  const std::uint32_t stop = r.stop_bits;
  // Stop bits of 0 and 1 both show as the first item, and 2 shows as the second.
  SelectItem(lists_[kStopBits], stop <= 1 ? 0 : static_cast<int>(stop - 1));
  SelectItem(lists_[kParity], r.parity);
  const std::int32_t address = r.address;
  // Items start at address 1, so address 5 is item 4; zero and negative values show as item 0.
  SelectItem(lists_[kAddress], address <= 1 ? 0 : address - 1);
  return 0;
}

void CDlgPTZSettingNvrIpc::EnableChannelControls() {
  const bool any = count_ > 0;
  for (QComboBox* list : lists_) list->setEnabled(any);
  channel_list_->setEnabled(any);
  save_->setEnabled(any);
}

// Changes just the picked field of the current channel's record, so values that the other lists
// show only approximately stay as read.
void CDlgPTZSettingNvrIpc::OnSettingPicked(List list, int index) {
  if (current_ < 0 || current_ >= count_ || index < 0) return;
  PtzRecord& r = records_[static_cast<std::size_t>(current_)];
  switch (list) {
    case kProtocol:
      TakeText(QString::fromLatin1(kProtocols[index == 1 ? 1 : 0]), records::InfoOf<&PtzRecord::protocol>(),
               &r.protocol);
      break;
    // An index above 4 is held at 4, the last entry of the table.
    case kBaud: r.baud = kBauds[index < 4 ? index : 4]; break;
    case kDataBits: r.data_bits = 8 - index; break;
    case kStopBits: r.stop_bits = static_cast<std::uint32_t>(index + 1); break;
    case kParity: r.parity = index; break;
    case kAddress: r.address = index + 1; break;
    default: break;
  }
}

void CDlgPTZSettingNvrIpc::Refresh() {
  if (!HasSession()) return;
  // The button reports a failed read itself, whereas LoadParams only passes the -1 on.
  if (ShowChannel(true) != 0) Message("IDS_MSGREFRESHFAILED");
}

void CDlgPTZSettingNvrIpc::Save() {
  if (!HasSession() || count_ <= 0 || !CheckReadForSave()) return;
  // The callback zeroes the tail of the record it is given and has no use for the channel number.
  const int result =
      SetEachChannel<PtzRecord>(records_, count_, [](PtzRecord& record, int) { record.tail = 0; });
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
