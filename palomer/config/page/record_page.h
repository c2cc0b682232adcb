// RecordPage: a configuration page that shows and edits one device record
// (a typed record of devices/records) on a DVR page (Base CDvrConfigPage)
// or a camera/NVR page (Base CIpcConfigPage). It takes the skeleton such
// pages share:
//   - LoadParams: -1 without a session; else the session opened (a DVR
//     page shows its write buttons as the session allows), Refresh, 0;
//   - ResetRecords: the record zeroed and unread, shown;
//   - Refresh: the record read into a copy that replaces the page's only
//     when the device answered (and marks it read), then Refreshed: shown,
//     or "IDS_MSGREFRESHFAILED";
//   - SaveFromControls: nothing unless the record was read from this
//     session ("IDS_GET_PARA_FAIL"); the controls' values (the bindings in
//     fields_) into a copy, "IDS_INVALIDPARA" and nothing sent when a field
//     refuses one; the copy written (a DVR page then stores it in flash),
//     and kept as the page's record once written.
// A page binds its controls in fields_ and overrides what differs.
#pragma once

#include <functional>

#include "config/page/field_binding.h"

namespace palomer::config {

template <class Base, class R>
class RecordPage : public Base {
 public:
  using Base::Base;
  ~RecordPage() override { records::Wipe(record_); }

  int LoadParams() override {
    if (!this->OpenSession()) return -1;
    Refresh();
    return 0;
  }
  void ResetRecords() override {
    records::Wipe(record_);
    this->ClearRead();
    ShowRecord();
  }
  // -1 without a session; else what Refreshed says.
  int Refresh() {
    if (!this->HasSession()) return -1;
    R copy = record_;
    const bool ok = ReadRecordInto(&copy) == 0;
    if (ok) {
      record_ = copy;
      this->MarkRead();
    }
    records::Wipe(copy);
    return Refreshed(ok);
  }

  const R& Record() const { return record_; }

 protected:
  // Reads the record into `copy` (the page's record until then).
  virtual int ReadRecordInto(R* copy) { return this->ReadInto(copy); }
  // After a read (ok: the record came): shows it, or says the refresh
  // failed. Refresh returns what this returns.
  virtual int Refreshed(bool ok) {
    if (!ok) {
      this->Message("IDS_MSGREFRESHFAILED");
      return 0;
    }
    ShowRecord();
    return 0;
  }
  // The record in the controls.
  virtual void ShowRecord() { fields_.ShowIn(record_); }
  // Save with the controls' values; true when written.
  bool SaveFromControls() {
    return this->WriteEdited(&record_, std::function<bool(R*)>([this](R* edited) {
      if (fields_.TakeInto(*edited)) return true;
      this->Message("IDS_INVALIDPARA");
      return false;
    }));
  }
  // Save of the record as the page edited it.
  bool SaveRecord() { return this->WriteEdited(&record_, std::function<bool(R*)>()); }
  R& Edited() { return record_; }

  FieldBinding<R> fields_;

 private:
  R record_{};
};

}  // namespace palomer::config
