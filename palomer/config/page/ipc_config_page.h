// CIpcConfigPage: a page of a camera or an NVR. It holds the camera session
// the window hands over and reads and writes numbered records through the
// camera library. A record begins with its own size; a record of one
// channel, stream or user carries that number next (a byte or a word, as the
// record says). Every get sends the record's full size; a series of calls
// stops at the first transport failure (a refusal goes on), so an
// unreachable device costs one time-out, not one per record.
//
// A page marks what it read from the current session; Save refuses with
// "IDS_GET_PARA_FAIL" until the records it writes were read. Channel lists
// show "IDS_CHANNEL" and the channel number from 1; a valid channel is
// 0 .. count - 1. Device texts are shown as their bytes say (UTF-8, else
// GBK) up to their field's end and written as GBK, zero-padded, cut at a
// character boundary.
#pragma once

#include <QString>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "config/page/config_page.h"
#include "jw_net.h"

class CDeviceIpcam;
class QComboBox;

namespace palomer::config {

class CIpcConfigPage : public CConfigPage {
  Q_OBJECT

 public:
  using CConfigPage::CConfigPage;

  void SetSession(DeviceSession* session) override;
  bool HasSession() const override { return session_ != nullptr; }
  CDeviceIpcam* Session() const { return session_; }

  // Where a record keeps its channel, stream or user number.
  enum class NumberField { kNone, kByte, kWord };
  struct RecordCall {
    enum Kind { kGet, kSet } kind = kGet;
    std::uint32_t code = 0;
    std::uint8_t* record = nullptr;  // null with size 0: a bare command
    unsigned size = 0;               // the record's full size
    int result = 0;
    unsigned reply_size = 0;  // a get's reply length
  };

  // The size word at 0 and the number at 4 (byte or word).
  static void PrepareRecord(std::uint8_t* record, unsigned size, NumberField field, int number);
  // What a page adds to a channel's record before its call.
  using PrepareChannel = std::function<void(std::uint8_t* record, int channel)>;

  // A failure of the connection, not the device's refusal (-5) nor a
  // missing login (-1).
  static bool IsTransportFailure(int result) { return result < 0 && result != -5 && result != -1; }

 protected:
  // The login handle taken from the session (at the page's load).
  JW_NET_LOGIN LoginHandle() const { return login_; }
  // Takes the login handle from the session; false without one.
  bool TakeLoginHandle();

  // Runs the calls in order on the worker with the page's login handle;
  // after a transport failure the rest are not made and report it. Returns
  // the first non-zero result, 0 when all succeeded.
  int Exchange(std::vector<RecordCall>& calls);
  int GetRecord(std::uint32_t code, std::uint8_t* record, unsigned size, NumberField field = NumberField::kNone,
                int number = 0);
  int SetRecord(std::uint32_t code, std::uint8_t* record, unsigned size, NumberField field = NumberField::kNone,
                int number = 0);
  // A get through a copy: `record` changes only when the device answered,
  // and is then marked read in `slot`; otherwise "IDS_MSGREFRESHFAILED".
  // With `cleared` the request carries zeros after its size and number.
  int RefreshRecord(std::uint32_t code, std::uint8_t* record, unsigned size, NumberField field = NumberField::kNone,
                    int number = 0, bool cleared = false, int slot = 0);
  // A set code without a record (reboot, factory defaults).
  int SendCommand(std::uint32_t code);

  // ---- every channel's record in turn: record i (of `count`, `stride`
  // bytes apart from `first`) gets its size word and number i, then
  // `prepare` (when given) and one call; the first non-zero result stops
  // the loop and is returned (0: all succeeded).
  int GetEachChannel(std::uint32_t code, std::uint8_t* first, unsigned size, std::size_t stride, NumberField field,
                     int count, const PrepareChannel& prepare = {});
  int SetEachChannel(std::uint32_t code, std::uint8_t* first, unsigned size, std::size_t stride, NumberField field,
                     int count, const PrepareChannel& prepare = {});
  template <class Record>
  int GetEachChannel(std::uint32_t code, std::array<Record, 16>& records, NumberField field, int count,
                     const PrepareChannel& prepare = {}) {
    static_assert(sizeof(Record) == Record::kSize);
    return GetEachChannel(code, records[0].data(), Record::kSize, sizeof(Record), field, count, prepare);
  }
  template <class Record>
  int SetEachChannel(std::uint32_t code, std::array<Record, 16>& records, NumberField field, int count,
                     const PrepareChannel& prepare = {}) {
    static_assert(sizeof(Record) == Record::kSize);
    return SetEachChannel(code, records[0].data(), Record::kSize, sizeof(Record), field, count, prepare);
  }

  // ---- channels
  // The session's channel count (0 .. 16).
  int ChannelCount() const;
  // Empties `list` and fills it with one "%s%d" item per channel, the
  // first selected.
  void FillChannelList(QComboBox* list) const;
  // 0 .. count - 1; otherwise "IDS_INVALIDCHANNEL" and false.
  bool CheckChannel(int index);
  // The selected index of a list, or the byte as read when nothing is
  // selected.
  static int ListValue(const QComboBox* list, int as_read);
  // Selects item `index`, or nothing when the list has no such item.
  static void SelectItem(QComboBox* list, int index);

  // ---- what was read from the current session (slot: a channel, a
  // record kind, as the page counts them)
  void MarkRead(int slot = 0) { read_.set(static_cast<std::size_t>(slot) % read_.size()); }
  bool IsRead(int slot = 0) const { return read_.test(static_cast<std::size_t>(slot) % read_.size()); }
  void ClearRead() { read_.reset(); }
  // False, with "IDS_GET_PARA_FAIL", when `slot` was not read.
  bool CheckReadForSave(int slot = 0);

  // ---- device texts (also for the records pages share)
 public:
  static QString FieldText(const std::uint8_t* field, std::size_t width);
  static void PutFieldText(std::uint8_t* field, std::size_t width, const QString& text);

 private:
  CDeviceIpcam* session_ = nullptr;
  JW_NET_LOGIN login_ = nullptr;
  std::bitset<64> read_;
};

}  // namespace palomer::config
