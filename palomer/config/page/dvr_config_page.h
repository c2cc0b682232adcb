// CDvrConfigPage: a page of a DVR or NVR of the device network library. It
// holds the DVR session the window hands over; its calls are the library's
// configuration calls with the session's login handle, made through the
// window's call worker. The DVR video page answers UpdateVideoStandard,
// which the window calls after the system page wrote the video standard.
#pragma once

#include <QString>
#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "config/page/config_page.h"
#include "config/page/field_binding.h"
#include "devices/records/dvr_calls.h"

class CDevice;
class QPushButton;

namespace palomer::config {

class CDvrConfigPage : public CConfigPage {
  Q_OBJECT

 public:
  using CConfigPage::CConfigPage;

  void SetSession(DeviceSession* session) override;
  bool HasSession() const override { return session_ != nullptr; }
  CDevice* Session() const { return session_; }

  // Reads the video standard again (the video page); nothing elsewhere.
  virtual void UpdateVideoStandard() {}

  // The button row (null before AddButtonRow).
  QPushButton* RestoreButton() const { return row_[0]; }
  QPushButton* SaveButton() const { return row_[1]; }
  QPushButton* RefreshButton() const { return row_[2]; }

 protected:
  // Whether the session's capability word allows writing (bit of value 8):
  // the write buttons show only then.
  bool CanWrite() const;

  // The Restore Defaults / Save / Refresh row every DVR page has: 90 x 30
  // buttons 94 apart, 58 above the bottom, from x = 3 x (width / 5 + 2).
  // Enter and Escape stop at the page.
  void AddButtonRow(int restore_id, int save_id, int refresh_id);
  // Save and Restore Defaults show only when the session may write.
  void ShowWriteButtons();
  using Call = std::function<int(void* handle)>;
  // Runs the set calls in order on the worker, stopping at the first
  // non-zero result, then the flash store; shows "IDS_MSGSAVESUCCESS" or
  // "IDS_MSGSAVEFAILED" (with `numbered`, a failed set call's text ends
  // with its place in the series from 1). `after_set`, when given, runs on
  // this thread after each set call that succeeded, with its place from 0,
  // before the next call. True when all succeeded.
  bool SaveRecords(const std::vector<Call>& sets, bool numbered = false,
                   const std::function<void(std::size_t)>& after_set = {});
  // Save of a page that edits one record: nothing without a session, and
  // "IDS_GET_PARA_FAIL" with nothing sent unless the record was `read`.
  // `edit`, when given, fills a copy of the record from the controls (false
  // when it refused an entry and said why: nothing sent, the record kept);
  // the edited copy becomes `record`. Then `record` is written and stored
  // in flash (SaveRecords). True when all succeeded.
  template <class R>
  bool SaveEditedRecord(bool read, R* record, const std::function<bool(R*)>& edit = {}) {
    if (!Session()) return false;
    if (!read) {
      Message("IDS_GET_PARA_FAIL");
      return false;
    }
    if (edit) {
      R edited = *record;
      const bool ok = edit(&edited);
      if (ok) *record = edited;
      records::Wipe(edited);
      if (!ok) return false;
    }
    return SaveRecords({WriteRecord(*record)});
  }
  // A read of one record into `into`, which the page keeps apart from its
  // own copy until the read is back; `into` keeps its fields when the read
  // fails.
  template <class R>
  static Call ReadRecord(R* into) {
    return [into](void* handle) { return records::dvr::Read(handle, into); };
  }
  // A write of a copy of `from`; the copy (it may hold a password) is wiped
  // when the call goes.
  template <class R>
  static Call WriteRecord(const R& from) {
    std::shared_ptr<R> copy(new R(from), [](R* p) {
      records::Wipe(*p);
      delete p;
    });
    return [copy](void* handle) { return records::dvr::Write(handle, *copy); };
  }

  // ---- for RecordPage: a session at load (the write buttons shown as it
  // allows), one record read, an edited record saved.
  bool OpenSession() {
    if (!Session()) return false;
    ShowWriteButtons();
    return true;
  }
  template <class R>
  int ReadInto(R* record) {
    return ReadSeries({ReadRecord(record)})[0];
  }
  template <class R>
  bool WriteEdited(R* record, const std::function<bool(R*)>& edit) {
    return SaveEditedRecord(IsRead(), record, edit);
  }
  // What was read from the current session (slot: a record as the page
  // counts them).
  void MarkRead(int slot = 0) { reads_.set(static_cast<std::size_t>(slot) % reads_.size()); }
  bool IsRead(int slot = 0) const { return reads_.test(static_cast<std::size_t>(slot) % reads_.size()); }
  void ClearRead() { reads_.reset(); }

  // Password member M of a record (an element of it when M is an array)
  // bound to an edit: shown as the operator typed it, taken in the form the
  // session uses (PasswordText, PasswordBytes).
  template <auto M, class R>
  void BindPassword(FieldBinding<R>& binding, QLineEdit* edit, std::size_t element = 0) {
    binding.Custom(
        [this, edit, element](const R& r) { edit->setText(PasswordText(FieldBinding<R>::template Element<M>(r, element))); },
        [this, edit, element](R& r) {
          return TakePassword(edit->text(), records::InfoOf<M>(), &FieldBinding<R>::template ElementRef<M>(r, element));
        });
  }
  // The password a text field holds, as the operator typed it.
  template <std::size_t W>
  QString PasswordText(const records::TextField<W>& field) const {
    return PasswordTextOf(field.bytes.data(), W);
  }
  // A typed password into a field in the form the session uses; false (the
  // field unchanged) when it takes more bytes than the field's limit.
  template <std::size_t W>
  bool TakePassword(const QString& typed, const records::FieldInfo& info, records::TextField<W>* field) const {
    std::string bytes;
    const bool ok = PasswordBytes(typed, static_cast<std::size_t>(info.range_max), &bytes);
    if (ok) field->Assign(bytes);
    explicit_bzero(bytes.data(), bytes.size());
    return ok;
  }

  // Runs the reads in order on the worker. Once one finds the device not
  // answering (no connection, no reply), the rest are not made and report
  // that result: one time-out, not one per record. A device's own refusal
  // lets the later reads run. The results in order.
  std::vector<int> ReadSeries(const std::vector<Call>& reads);
  // Whether a configuration call's result means no answer came (or the
  // call was not made: the window is leaving).
  static bool IsTransportFailure(int result);
  // The one box of a refresh that read something and failed:
  // prefix + the text of "IDS_MSGREFRESHFAILED".
  void RefreshFailed(const QString& prefix);

  void resizeEvent(QResizeEvent* event) override;

  // A decimal port 0..65535 and nothing else (no sign, no spaces).
  static bool ParsePort(const QString& text, int* port);

  // ---- device texts
  // The device bytes of a text; false when they take more than max_bytes
  // (nothing is cut).
  static bool TextBytes(const QString& text, std::size_t max_bytes, std::string* out);
  // The bytes to store for a typed password: scrambled when the session
  // logged in scrambled (without the scrambler's closing zero); false when
  // they take more than max_bytes.
  bool PasswordBytes(const QString& typed, std::size_t max_bytes, std::string* out) const;

 private:
  void PlaceButtonRow();
  // The password held in `width` bytes, as the operator typed it: decoded
  // with the program's scrambler when the session logged in scrambled.
  QString PasswordTextOf(const char* field, std::size_t width) const;

  CDevice* session_ = nullptr;
  std::bitset<64> reads_;
  QPushButton* row_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace palomer::config
