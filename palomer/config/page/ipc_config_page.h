// CIpcConfigPage: a page of a camera or an NVR. It holds the camera session
// the window hands over and reads and writes the typed records of
// devices/records/ipc_records.h through the camera calls of
// devices/records/ipc_calls.h, each call on a copy of its record that only
// the call worker touches until the call is back. A record begins with its
// own size; a record of one channel, stream or user carries that number
// next (a byte or a word, as the record says). Every get sends the
// record's full size; a series of calls stops at the first transport
// failure (a refusal goes on), so an unreachable device costs one
// time-out, not one per record.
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
#include "devices/records/ipc_calls.h"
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

  // One camera call of a series, made on the worker with the page's login
  // handle.
  using Call = std::function<int(void* login)>;

  // A failure of the connection or no reply in time, not the device's
  // refusal (-5) nor a missing login (-1).
  static bool IsTransportFailure(int result) { return result < 0 && result != -5 && result != -1; }

 protected:
  // The login handle taken from the session (at the page's load).
  void* LoginHandle() const { return login_; }
  // Takes the login handle from the session; false without one.
  bool TakeLoginHandle();

  // Runs the calls in order on the worker with the page's login handle;
  // after a transport failure the rest are not made and report it.
  // `results` (when given) takes each call's result. Returns the first
  // non-zero result, 0 when all succeeded.
  int Exchange(const std::vector<Call>& calls, std::vector<int>* results = nullptr);
  // A command without a record (records::ipc::kReboot, kFactoryDefaults).
  int SendCommand(std::uint32_t code);
  // One call on a copy of `value` (a record or an array of them), which
  // then takes what the call left in the copy; the copy is wiped.
  template <class T>
  int CallOnCopy(T& value, const std::function<int(void* login, T& copy)>& call) {
    T copy = value;
    const int result = Exchange({[&copy, &call](void* login) { return call(login, copy); }});
    value = copy;
    records::Wipe(copy);
    return result;
  }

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
    return CallOnCopy<R>(record, GetOf<R>);
  }
  // The prepared record sent with its set code.
  template <class R>
  int SetRecord(R& record, int number = 0) {
    Prepare(record, number);
    return CallOnCopy<R>(record, SetOf<R>);
  }
  // Every channel's record in turn: record i (of `count`) gets its size and
  // number i, then `prepare` (when given) and one call; the first non-zero
  // result stops the loop and is returned (0: all succeeded).
  template <class R>
  int GetEachChannel(std::array<R, 16>& records, int count,
                     const std::function<void(R&, int)>& prepare = {}) {
    return EachChannelOf<R>(GetOf<R>, records, count, prepare);
  }
  template <class R>
  int SetEachChannel(std::array<R, 16>& records, int count,
                     const std::function<void(R&, int)>& prepare = {}) {
    return EachChannelOf<R>(SetOf<R>, records, count, prepare);
  }
  // Several records' calls in one run of the worker (a transport failure
  // ends it, as Exchange), each on a copy of its record taken when it is
  // added: the records of gets then hold what the calls left there.
  class Batch {
   public:
    Batch() = default;
    Batch(const Batch&) = delete;  // its calls write into it
    Batch& operator=(const Batch&) = delete;

    template <class R>
    void Get(R& record, int number = 0) {
      Prepare(record, number);
      auto copy = CopyOf(record);
      const std::size_t i = calls_.size();
      Add([this, copy, i](void* login) { return records::ipc::Get(login, copy.get(), &reply_sizes_[i]); },
          [copy, &record] { record = *copy; });
    }
    template <class R>
    void Set(R& record, int number = 0) {
      Prepare(record, number);
      auto copy = CopyOf(record);
      Add([copy](void* login) { return records::ipc::Set(login, *copy); }, {});
    }
    // The result of the i-th call, and a get's reply length.
    int Result(std::size_t i) const { return i < results_.size() ? results_[i] : -1; }
    unsigned ReplySize(std::size_t i) const { return i < reply_sizes_.size() ? reply_sizes_[i] : 0; }
    std::size_t Size() const { return calls_.size(); }

   private:
    friend class CIpcConfigPage;
    // A copy for the worker, wiped when the batch is done with it.
    template <class R>
    static std::shared_ptr<R> CopyOf(const R& record) {
      return std::shared_ptr<R>(new R(record), [](R* p) {
        records::Wipe(*p);
        delete p;
      });
    }
    void Add(Call call, std::function<void()> back) {
      calls_.push_back(std::move(call));
      backs_.push_back(std::move(back));
      reply_sizes_.push_back(0);
    }
    std::vector<Call> calls_;
    std::vector<std::function<void()>> backs_;  // a get's copy into its record
    std::vector<int> results_;
    std::vector<unsigned> reply_sizes_;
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
  template <class R>
  static int GetOf(void* login, R& record) {
    return records::ipc::Get(login, &record);
  }
  template <class R>
  static int SetOf(void* login, R& record) {
    return records::ipc::Set(login, record);
  }
  template <class R>
  int EachChannelOf(const std::function<int(void*, R&)>& call, std::array<R, 16>& records, int count,
                    const std::function<void(R&, int)>& prepare) {
    count = std::clamp(count, 0, static_cast<int>(records.size()));
    for (int ch = 0; ch < count; ++ch) {
      R& record = records[static_cast<std::size_t>(ch)];
      Prepare(record, ch);
      if (prepare) prepare(record, ch);
      if (const int result = CallOnCopy<R>(record, call); result != 0) return result;
    }
    return 0;
  }

  CDeviceIpcam* session_ = nullptr;
  void* login_ = nullptr;
  std::bitset<64> read_;
};

}  // namespace palomer::config
