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
#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "config/page/config_page.h"
#include "config/page/field_binding.h"
#include "devices/records/ipc_records.h"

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

  // One call on a record's bytes.
  struct RecordCall {
    enum Kind { kGet, kSet } kind = kGet;
    std::uint32_t code = 0;
    std::uint8_t* record = nullptr;  // null with size 0: a bare command
    unsigned size = 0;               // the record's full size
    int result = 0;
    unsigned reply_size = 0;  // a get's reply length
  };

  // A failure of the connection, not the device's refusal (-5) nor a
  // missing login (-1).
  static bool IsTransportFailure(int result) { return result < 0 && result != -5 && result != -1; }

 protected:
  // The login handle taken from the session (at the page's load).
  void* LoginHandle() const { return login_; }
  // Takes the login handle from the session; false without one.
  bool TakeLoginHandle();

  // Runs the calls in order on the worker with the page's login handle;
  // after a transport failure the rest are not made and report it. Returns
  // the first non-zero result, 0 when all succeeded.
  int Exchange(std::vector<RecordCall>& calls);
  // A set code without a record (reboot, factory defaults).
  int SendCommand(std::uint32_t code);

  // ---- typed records (devices/records/ipc_records.h): each carries its
  // codes, size word and number.
  // The size word and, when the record has one, its number.
  template <class R>
  static void Prepare(R& record, int number) {
    if constexpr (requires { record.size; }) record.size = R::kSize;
    if constexpr (requires { record.number; })
      record.number = static_cast<std::remove_reference_t<decltype(record.number)>>(number);
  }
  // A get in place: the request is the prepared record, and the record
  // then holds what the call left there.
  template <class R>
  int GetRecord(R& record, int number = 0) {
    Prepare(record, number);
    return CallOn(RecordCall::kGet, R::kGet, record);
  }
  // The prepared record sent with its set code.
  template <class R>
  int SetRecord(R& record, int number = 0) {
    Prepare(record, number);
    return CallOn(RecordCall::kSet, R::kSet, record);
  }
  // A get through a copy: `record` changes only when the device answered,
  // and is then marked read in `slot`; otherwise "IDS_MSGREFRESHFAILED".
  // With `cleared` the request carries zeros after its size and number.
  template <class R>
  int RefreshRecord(R& record, int number = 0, bool cleared = false, int slot = 0) {
    R copy = cleared ? R{} : record;
    const int result = GetRecord(copy, number);
    if (result != 0) {
      Message("IDS_MSGREFRESHFAILED");
    } else {
      record = copy;
      MarkRead(slot);
    }
    records::Wipe(copy);
    return result;
  }
  // Every channel's record in turn: record i (of `count`) gets its size and
  // number i, then `prepare` (when given) and one call; the first non-zero
  // result stops the loop and is returned (0: all succeeded).
  template <class R>
  int GetEachChannel(std::array<R, 16>& records, int count,
                     const std::function<void(R&, int)>& prepare = {}) {
    return EachChannelOf(RecordCall::kGet, R::kGet, records, count, prepare);
  }
  template <class R>
  int SetEachChannel(std::array<R, 16>& records, int count,
                     const std::function<void(R&, int)>& prepare = {}) {
    return EachChannelOf(RecordCall::kSet, R::kSet, records, count, prepare);
  }
  // Several records' calls in one run of the worker (a transport failure
  // ends it, as Exchange): the records of gets then hold what the calls
  // left there.
  class Batch {
   public:
    template <class R>
    void Get(R& record, int number = 0) {
      Prepare(record, number);
      Add(RecordCall::kGet, R::kGet, record);
    }
    template <class R>
    void Set(R& record, int number = 0) {
      Prepare(record, number);
      Add(RecordCall::kSet, R::kSet, record);
    }
    // The result of the i-th call, and a get's reply length.
    int Result(std::size_t i) const { return i < calls_.size() ? calls_[i].result : -1; }
    unsigned ReplySize(std::size_t i) const { return i < calls_.size() ? calls_[i].reply_size : 0; }
    std::size_t Size() const { return calls_.size(); }

   private:
    friend class CIpcConfigPage;
    template <class R>
    void Add(RecordCall::Kind kind, std::uint32_t code, R& record) {
      auto bytes = std::make_shared<std::vector<std::uint8_t>>(R::kSize);
      records::Encode(record, *bytes);
      calls_.push_back({kind, code, bytes->data(), R::kSize});
      buffers_.push_back(bytes);
      if (kind == RecordCall::kGet)
        backs_.push_back([bytes, &record] { records::Decode(*bytes, record); });
      else
        backs_.push_back({});
    }
    std::vector<RecordCall> calls_;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> buffers_;
    std::vector<std::function<void()>> backs_;
  };
  // Runs a batch; the first non-zero result, 0 when all succeeded.
  int Run(Batch& batch);

  // ---- for RecordPage: a session at load, one record read, an edited
  // record saved ("IDS_MSGSAVESUCCESS" or "IDS_MSGSAVEFAILED").
  bool OpenSession() { return TakeLoginHandle(); }
  template <class R>
  int ReadInto(R* record) {
    return GetRecord(*record, 0);
  }
  template <class R>
  bool WriteEdited(R* record, const std::function<bool(R*)>& edit) {
    if (!HasSession() || !CheckReadForSave()) return false;
    R out = *record;
    if (edit && !edit(&out)) {
      records::Wipe(out);
      return false;
    }
    const int result = SetRecord(out, 0);
    if (result == 0) *record = out;
    records::Wipe(out);
    Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
    return result == 0;
  }

  // ---- channels
  // The session's channel count (0 .. 16).
  int ChannelCount() const;
  // Empties `list` and fills it with one "%s%d" item per channel, the
  // first selected.
  void FillChannelList(QComboBox* list) const;
  // 0 .. count - 1; otherwise "IDS_INVALIDCHANNEL" and false.
  bool CheckChannel(int index);
  // Selects item `index`, or nothing when the list has no such item.
  static void SelectItem(QComboBox* list, int index);

  // ---- what was read from the current session (slot: a channel, a
  // record kind, as the page counts them)
  void MarkRead(int slot = 0) { read_.set(static_cast<std::size_t>(slot) % read_.size()); }
  bool IsRead(int slot = 0) const { return read_.test(static_cast<std::size_t>(slot) % read_.size()); }
  void ClearRead() { read_.reset(); }
  // False, with "IDS_GET_PARA_FAIL", when `slot` was not read.
  bool CheckReadForSave(int slot = 0);

 private:
  // One call on an encoded copy of the record; a get's reply decoded back.
  template <class R>
  int CallOn(RecordCall::Kind kind, std::uint32_t code, R& record) {
    std::array<std::uint8_t, R::kSize> bytes = records::Encoded(record);
    std::vector<RecordCall> calls{{kind, code, bytes.data(), R::kSize}};
    const int result = Exchange(calls);
    if (kind == RecordCall::kGet) records::Decode(bytes, record);
    explicit_bzero(bytes.data(), bytes.size());
    return result;
  }
  template <class R>
  int EachChannelOf(RecordCall::Kind kind, std::uint32_t code, std::array<R, 16>& records, int count,
                    const std::function<void(R&, int)>& prepare) {
    count = std::clamp(count, 0, static_cast<int>(records.size()));
    for (int ch = 0; ch < count; ++ch) {
      R& record = records[static_cast<std::size_t>(ch)];
      Prepare(record, ch);
      if (prepare) prepare(record, ch);
      if (const int result = CallOn(kind, code, record); result != 0) return result;
    }
    return 0;
  }

  CDeviceIpcam* session_ = nullptr;
  void* login_ = nullptr;
  std::bitset<64> read_;
};

}  // namespace palomer::config
