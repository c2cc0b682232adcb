/*
 * Carries a page's configuration calls to the DVR session and turns their results into a message,
 * a button state or text. SaveRecords and ReadSeries both fetch the login handle once, bind it
 * into each call and hand the calls to RunSeries. They differ in what ends the series: any
 * non-zero result for a save, but only a transport failure for a read. The password helpers use
 * the scrambler only when the session says its passwords are scrambled.
 */
#include "config/page/dvr_config_page.h"

#include <QPushButton>

#include <algorithm>
#include <cstring>

#include "config/page/call_worker.h"
#include "core/device_tree/device_tree_base.h"
#include "devices/dvr_session.h"

namespace palomer::config {

// Null clears the session: CanWrite then says false, SaveRecords returns false without a message
// and ReadSeries reports kNotOpen for each read.
void CDvrConfigPage::SetSession(DeviceSession* session) { session_ = session ? session->AsDvr() : nullptr; }

bool CDvrConfigPage::CanWrite() const {
  if (!session_) return false;
  // Starts as zeros, so a capability call that fills nothing in reads as no right to write.
  std::uint32_t caps[4] = {};
  session_->GetDeviceCaps(caps);
  return (caps[3] & 8u) != 0;
}

void CDvrConfigPage::AddButtonRow(int restore_id, int save_id, int refresh_id) {
  const char* keys[3] = {"IDS_RESTORE", "IDS_STRMAIN_SETUP", "IDS_CHLREFRESH"};
  const int ids[3] = {restore_id, save_id, refresh_id};
  for (int i = 0; i < 3; ++i) {
    row_[i] = AddButton(keys[i], QRect());
    row_[i]->setObjectName(QString::number(ids[i]));
  }
  SetSwallowKeys(true);
  PlaceButtonRow();
}

void CDvrConfigPage::PlaceButtonRow() {
  // At 800 x 700, x is 3 * (160 + 2) = 486, so the buttons start at 486, 580 and 674, with their
  // top at 642.
  const int x = 3 * (width() / 5 + 2);
  for (int i = 0; i < 3; ++i)
    if (row_[i]) row_[i]->setGeometry(x + 94 * i, height() - 58, 90, 30);
}

void CDvrConfigPage::resizeEvent(QResizeEvent* event) {
  CConfigPage::resizeEvent(event);
  PlaceButtonRow();
}

void CDvrConfigPage::ShowWriteButtons() {
  const bool write = CanWrite();
  if (row_[0]) row_[0]->setVisible(write);
  if (row_[1]) row_[1]->setVisible(write);
}

bool CDvrConfigPage::SaveRecords(const std::vector<Call>& sets, bool numbered,
                                 const std::function<void(std::size_t)>& after_set) {
  if (!session_) return false;
  void* handle = session_->GetLoginHandle();
  bool (*const any_failure)(int) = [](int result) { return result != 0; };
  bool ok = true;
  // The size stands for none, so a failed flash store adds no number to the message.
  std::size_t failed = sets.size();  // the set call that failed, if any
  // Without a hook the set calls are one series; with one, each call is a
  // series of its own and the hook runs between them.
  std::size_t next = 0;
  while (ok && next < sets.size()) {
    const std::size_t first = next;
    const std::size_t last = after_set ? first + 1 : sets.size();
    std::vector<std::function<int()>> series;
    for (std::size_t i = first; i < last; ++i) series.push_back([&sets, i, handle] { return sets[i](handle); });
    const std::vector<int> results = RunSeries(series, any_failure);
    for (std::size_t i = 0; i < results.size() && ok; ++i)
      if (results[i] != 0) {
        ok = false;
        // With a hook, the second call has first 1 and i 0, so failed is 1 and a numbered message
        // ends with 2.
        failed = first + i;
      }
    next = last;
    if (ok && after_set) after_set(first);
  }
  // A failed set call skips the flash store; an empty list of sets goes straight to it.
  if (ok) ok = RunSeries({[handle] { return records::dvr::SaveFlash(handle); }}, any_failure)[0] == 0;
  QString text = Text(ok ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
  if (numbered && failed < sets.size()) text += QString::number(failed + 1);
  MessageText(text);
  return ok;
}

bool CDvrConfigPage::ParsePort(const QString& text, int* port) {
  const std::optional<std::int64_t> value = DecimalIn(text, 0, 65535);
  if (!value) return false;
  if (port) *port = static_cast<int>(*value);
  return true;
}

bool CDvrConfigPage::TextBytes(const QString& text, std::size_t max_bytes, std::string* out) {
  std::optional<std::string> bytes = records::WholeBytes(text.toStdString(), max_bytes);
  if (!bytes) return false;
  if (out) *out = std::move(*bytes);
  return true;
}

QString CDvrConfigPage::PasswordTextOf(const char* field, std::size_t width) const {
  if (!field) return QString();
  // A password that fills the whole field has no closing zero, so the search ends at width.
  const auto* end = std::find(field, field + width, 0);
  std::string stored(field, end);
  if (session_ && session_->IsPasswordScrambled()) {
    const ScramblerSettings& s = Context().scrambler;
    const std::string plain = PasswordDEcoder(s.offset).Decode(stored.c_str(), s.key.c_str());
    // Wiped before the plain text replaces it, since assign need not overwrite all the old bytes.
    explicit_bzero(stored.data(), stored.size());
    stored.assign(plain.c_str());
  }
  const QString text = palomer::DeviceText(stored.data(), stored.size());
  explicit_bzero(stored.data(), stored.size());
  return text;
}

bool CDvrConfigPage::PasswordBytes(const QString& typed, std::size_t max_bytes, std::string* out) const {
  std::string plain;
  if (!TextBytes(typed, max_bytes, &plain)) return false;
  if (session_ && session_->IsPasswordScrambled()) {
    const ScramblerSettings& s = Context().scrambler;
    std::string scrambled = PasswordDEcoder(s.offset).Encode(plain.c_str(), s.key.c_str());
    explicit_bzero(plain.data(), plain.size());
    plain.assign(scrambled.c_str());  // without the closing zero
    explicit_bzero(scrambled.data(), scrambled.size());
    // The limit has to hold for the scrambled bytes too, not just the typed ones; out stays
    // unchanged on refusal.
    if (plain.size() > max_bytes) return false;
  }
  if (out) *out = std::move(plain);
  return true;
}
std::vector<int> CDvrConfigPage::ReadSeries(const std::vector<Call>& reads) {
  // Gives one result per read even here, so ReadInto can take element 0.
  if (!session_) return std::vector<int>(reads.size(), records::dvr::kNotOpen);
  void* handle = session_->GetLoginHandle();
  std::vector<std::function<int()>> calls;
  calls.reserve(reads.size());
  for (const Call& read : reads) calls.push_back([&read, handle] { return read(handle); });
  return RunSeries(calls, &IsTransportFailure);
}

bool CDvrConfigPage::IsTransportFailure(int result) {
  return result == CallWorker::kNotMade || records::dvr::IsTransportFailure(result);
}

void CDvrConfigPage::RefreshFailed(const QString& prefix) { MessageText(prefix + Text("IDS_MSGREFRESHFAILED")); }

}  // namespace palomer::config
