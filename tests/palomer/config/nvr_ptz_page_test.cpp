// The NVR PTZ page against a 4-channel NVR simulator.
#include <QPushButton>
#include <cstring>

#include "config/ipc_nvr/nvr_ptz_page.h"
#include "ipc_page_test_base.h"

namespace palomer::test {
namespace {

using config::CDlgPTZSettingNvrIpc;
using config::PtzRecord;
// Tests the page that holds each NVR channel's PTZ settings in six lists. Loading asks for one
// 608-byte record per channel, changing channel shows a record already in memory, and saving
// writes the records back in channel order. The tests compare list positions with device values,
// and the bytes sent with the bytes read. They also fix which failures end a load or a save early,
// and that a save needs a complete load first.
constexpr std::uint32_t kGet = 0x1000001D, kSet = 291;

class NvrPtzPageTest : public IpcPageTest {};

// Returns the selected position of each list, -1 where nothing is selected. The order is protocol,
// baud, data bits, stop bits, parity, address, and the expected vectors below depend on it.
std::vector<int> Shown(const CDlgPTZSettingNvrIpc& page) {
  std::vector<int> out;
  for (int l = 0; l < CDlgPTZSettingNvrIpc::kListCount; ++l)
    out.push_back(page.Setting(static_cast<CDlgPTZSettingNvrIpc::List>(l))->currentIndex());
  return out;
}

TEST_F(NvrPtzPageTest, ReadsEveryChannelWholeShowsThemAndSavesAllFour) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<CDlgPTZSettingNvrIpc>(nvr);
  EXPECT_EQ(page->ChannelList()->itemText(0), "CH1");
  ASSERT_EQ(page->LoadParams(), 0);
  ASSERT_EQ(page->ChannelList()->count(), 4);
  EXPECT_EQ(page->ChannelList()->itemText(3), "IDS_CHANNEL4");
  const auto gets = CommandsOf(nvr, kGet);
  ASSERT_EQ(gets.size(), 4u);
  for (std::uint32_t ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(gets[ch].request.payload.size(), 608u);
    EXPECT_EQ(U32At(gets[ch].request.payload, 0), 608u);
    EXPECT_EQ(U32At(gets[ch].request.payload, 4), ch);
  }
  // Channel 1 (pelco-p, 9600, 8, 1, odd, address 2), then channel 2 from
  // memory (pelco-d, 4800, 7, 2, even, address 3).
  EXPECT_EQ(Shown(*page), (std::vector<int>{1, 3, 0, 0, 1, 1}));
  Pick(page->ChannelList(), 1);
  EXPECT_EQ(Shown(*page), (std::vector<int>{0, 2, 1, 1, 2, 2}));
  // Still four reads: showing channel 2 did not ask the device again.
  EXPECT_EQ(CommandsOf(nvr, kGet).size(), 4u);

  // Edit channel 2, save: four records, channel words 0..3, tail cleared,
  // the edits in channel 2 and every other byte as the device holds it.
  Pick(page->Setting(CDlgPTZSettingNvrIpc::kProtocol), 1);
  Pick(page->Setting(CDlgPTZSettingNvrIpc::kBaud), 4);
  Pick(page->Setting(CDlgPTZSettingNvrIpc::kDataBits), 3);
  Pick(page->Setting(CDlgPTZSettingNvrIpc::kStopBits), 0);
  Pick(page->Setting(CDlgPTZSettingNvrIpc::kParity), 4);
  Pick(page->Setting(CDlgPTZSettingNvrIpc::kAddress), 255);
  std::vector<std::vector<std::uint8_t>> before;
  for (int ch = 0; ch < 4; ++ch) before.push_back(*nvr.sim->Record(kGet, ch));
  page->SaveButton()->click();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVESUCCESS"}));
  const auto sets = CommandsOf(nvr, kSet);
  ASSERT_EQ(sets.size(), 4u);
  for (int ch = 0; ch < 4; ++ch) {
    auto expected = before[static_cast<std::size_t>(ch)];
    // The last word is zeroed in all four expected records, the three unedited channels included.
    PutU32At(expected, 604, 0);
    if (ch == 1) {
      // The 32-byte protocol field is cleared first, so nothing of the old name may remain behind
      // the seven new characters.
      std::memset(expected.data() + 60, 0, 32);
      std::memcpy(expected.data() + 60, "pelco-p", 7);
      PutU32At(expected, 12, 115200);
      PutU32At(expected, 16, 5);
      PutU32At(expected, 20, 1);
      PutU32At(expected, 24, 4);
      PutU32At(expected, 56, 256);
    }
    EXPECT_EQ(sets[static_cast<std::size_t>(ch)].request.payload, expected) << ch;
    EXPECT_EQ(*nvr.sim->Record(kGet, ch), expected) << ch;
  }
}

TEST_F(NvrPtzPageTest, ValuesNoItemStandsForGoBackUntilTheirListIsUsed) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  struct Case {
    const char* protocol;
    std::int32_t baud, data_bits, stop_bits, address;
    std::vector<int> shown;
  };
  // Several values share an item with another: 19200 is shown at the item that stores 115200,
  // address 0 at the item for 1, and "pelco-x" at the item for pelco-d. Data bits 9 and stop bits
  // 3 select nothing. The record must still go back with its own values.
  const Case cases[] = {
      {"PELCO-D", 19200, 6, 0, 0, {0, 4, 2, 0, 1, 0}},
      {"pelco-x", 2400, 9, 3, 256, {0, 1, -1, -1, 1, 255}},
      {"pelco-p", 115200, 5, 1, 1, {1, 4, 3, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    auto rec = *nvr.sim->Record(kGet, 0);
    std::memset(rec.data() + 60, 0, 32);
    std::memcpy(rec.data() + 60, c.protocol, std::strlen(c.protocol));
    PutU32At(rec, 12, static_cast<std::uint32_t>(c.baud));
    PutU32At(rec, 16, static_cast<std::uint32_t>(c.data_bits));
    PutU32At(rec, 20, static_cast<std::uint32_t>(c.stop_bits));
    PutU32At(rec, 24, 1);
    PutU32At(rec, 56, static_cast<std::uint32_t>(c.address));
    // Saving clears this word, so it is zeroed beforehand to let the whole record be compared.
    PutU32At(rec, 604, 0);
    nvr.sim->PutRecord(kGet, rec);
    auto page = Make<CDlgPTZSettingNvrIpc>(nvr);
    ASSERT_EQ(page->LoadParams(), 0);
    EXPECT_EQ(Shown(*page), c.shown);
    messages_.seen.clear();
    page->Save();
    const auto sets = CommandsOf(nvr, kSet);
    ASSERT_GE(sets.size(), 4u);
    // A save sends four records, so the fourth from the end is the first channel's record from
    // this save.
    EXPECT_EQ(sets[sets.size() - 4].request.payload, rec);
  }
  // Touching a list stores what it stands for.
  auto page = Make<CDlgPTZSettingNvrIpc>(nvr);
  ASSERT_EQ(page->LoadParams(), 0);
  Pick(page->Setting(CDlgPTZSettingNvrIpc::kBaud), 4);
  Pick(page->Setting(CDlgPTZSettingNvrIpc::kAddress), 0);
  EXPECT_EQ(page->Record(0).baud, 115200);
  EXPECT_EQ(page->Record(0).address, 1);
}

TEST_F(NvrPtzPageTest, FailuresShortRepliesAndNoChannels) {
  CameraUnderTest nvr({.nvr = true, .channels = 4});
  auto page = Make<CDlgPTZSettingNvrIpc>(nvr);
  // A failed first load: nothing may be saved from it.
  Refuse(nvr, kGet, 2);
  EXPECT_EQ(page->LoadParams(), -1);
  // Channels 0 and 1 were read and 2 was refused, which ended the load; channel 3 was never asked
  // for.
  EXPECT_EQ(CommandsOf(nvr, kGet).size(), 3u);
  // Two channels did load, but a partial load counts as none and the save is declined. The failed
  // LoadParams only returned -1, so the save's message is the only one recorded.
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_GET_PARA_FAIL"}));
  EXPECT_TRUE(CommandsOf(nvr, kSet).empty());
  // The refusal is still in force, so this read fails too; unlike LoadParams, Refresh reports it.
  page->Refresh();
  EXPECT_EQ(Messages().back(), "IDS_MSGREFRESHFAILED");

  // A short reply on channel 1 does not shorten the next channel's request.
  nvr.sim->ClearScripts();
  ipcsim::Script short_reply;
  short_reply.channel = 0;
  short_reply.payload = std::vector<std::uint8_t>(100, 7);
  nvr.sim->SetScript(kGet, short_reply);
  const auto before = CommandsOf(nvr, kGet).size();
  page->Refresh();
  const auto gets = CommandsOf(nvr, kGet);
  // A short reply does not end the load as the refusal did: all four channels are still asked for.
  ASSERT_EQ(gets.size(), before + 4);
  for (std::size_t i = before; i < gets.size(); ++i) EXPECT_EQ(gets[i].request.payload.size(), 608u) << i;

  // A save refused on channel 3 of 4: channels 1 and 2 written, 4 not sent.
  nvr.sim->ClearScripts();
  // With the scripts gone this read completes, so the save below gets as far as sending.
  page->Refresh();
  messages_.seen.clear();
  Refuse(nvr, kSet, 2);
  page->Save();
  EXPECT_EQ(Messages(), (std::vector<QString>{"IDS_MSGSAVEFAILED"}));
  std::vector<std::uint32_t> channels;
  for (const auto& c : CommandsOf(nvr, kSet)) channels.push_back(U32At(c.request.payload, 4));
  // The list holds commands as sent, so the refused write for channel index 2 appears in it as
  // well.
  EXPECT_EQ(channels, (std::vector<std::uint32_t>{0, 1, 2}));

  // A device without channels: nothing to edit or save.
  CameraUnderTest empty({.nvr = true, .channels = 0});
  auto none = Make<CDlgPTZSettingNvrIpc>(empty);
  // Having no channels counts as a successful load, and the "CH1" entry a new page starts with is
  // gone afterwards.
  EXPECT_EQ(none->LoadParams(), 0);
  EXPECT_EQ(none->ChannelList()->count(), 0);
  EXPECT_FALSE(none->SaveButton()->isEnabled());
  EXPECT_FALSE(none->Setting(CDlgPTZSettingNvrIpc::kBaud)->isEnabled());
}

}  // namespace
}  // namespace palomer::test
