// CConfigPage: what every page of the remote configuration window is. A page
// is a widget that the window makes hidden inside its page area; it paints
// the configuration background, fills the page area, is handed a device
// session before its first load, and answers LoadParams() (-1 without a
// session, 0 usable, anything else: reading failed) and ResetRecords() (its
// working copies back to zero as when it was made, marked unread, shown).
//
// Device calls never run on the user-interface thread: a page hands them to
// the window's call worker (RunCalls), which runs them in order and holds
// the operator's input meanwhile but the request to leave the window,
// delivering it once the calls have returned. Once the window is
// leaving, no call is made and the page shows no message box: what it does
// after a call not made ends at once. The page's helpers give it texts, the
// house label style, OK-only message boxes and dialog-unit geometry.
//
// Keys: a page that swallows Enter and Escape keeps both from reaching the
// window; on other pages Escape closes the window as its close box does.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base_services/password_decoder.h"

class CLabel;
class QPushButton;

namespace palomer {
class DeviceSession;
class OperatorContext;
}  // namespace palomer

namespace palomer::config {

class CallWorker;

// What pages take from the program's private profile (section "ConfigPages").
struct PageSettings {
  // The SMS account password the DVR SMS page's Restore default puts in
  // (key "SmsDefaultPassword").
  std::string sms_default_password = "TwMpRkaZoEfLqXv";
};
// The settings of the profile at `profile_path`; missing ones keep the defaults.
PageSettings LoadPageSettings(const std::string& profile_path);

// What the window gives every page it makes.
struct PageContext {
  const OperatorContext* op = nullptr;  // texts and rights
  CallWorker* worker = nullptr;         // device calls
  ScramblerSettings scrambler;          // the program's password scrambler
  PageSettings settings;                // the program's page settings
};

// The message that configuration windows send one another.
inline constexpr int kCfgNotify = 0x703;
inline constexpr int kCfgNotifyCopyChannels = 0x707;
inline constexpr int kCfgNotifyVideoStandard = 0x708;

// The page background.
inline const QColor kPageBackground(98, 96, 141);

class CConfigPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCaptionSize = 14;

  explicit CConfigPage(const PageContext& context, QWidget* parent = nullptr);
  ~CConfigPage() override;

  // The session the window hands over before a load (a DVR page takes a
  // CDevice, a camera or NVR page a CDeviceIpcam; another kind or null
  // leaves the page without one).
  virtual void SetSession(DeviceSession* session) = 0;
  virtual bool HasSession() const = 0;
  // -1 without a session, 0 usable, other: reading failed.
  virtual int LoadParams() = 0;
  // Working copies as at construction (zero), marked unread, shown.
  virtual void ResetRecords() = 0;

  // Whether Enter and Escape stop at this page.
  bool SwallowsKeys() const { return swallow_keys_; }

  // ---- helpers
  QString Text(std::string_view key) const;
  // Caption label style: the key's text, the face of "IDS_FONTMSSHELLDLG",
  // the page background, light text, bold, size 14 unless given.
  void StyleLabel(CLabel& label, std::string_view key, int size = kCaptionSize) const;
  // A styled caption label at a place given in dialog units. A caption
  // wider than its place is drawn smaller (palomer::ui::FitCaption), not cut
  // off; the same goes for a button's caption, and a control placed later
  // can be fitted once it has its place.
  CLabel* AddLabel(std::string_view key, const QRect& dlu, int size = kCaptionSize);
  // A push button captioned with the key's text at a place in dialog units
  // (its caption fitted); Enter never presses it for the window.
  QPushButton* AddButton(std::string_view key, const QRect& dlu);
  // An OK-only message box of the key's text (no caption, no icon); none
  // while the window is leaving.
  void Message(std::string_view key);
  // The same with a text made by the page.
  void MessageText(const QString& text);
  // Whether the window is leaving (no calls are made, no boxes shown).
  bool Leaving() const;
  // Runs device calls on the window's worker (directly without one). False
  // when they were not run: the window is leaving.
  bool RunCalls(const std::function<void()>& calls);
  // Runs calls as one series on the window's worker (directly without
  // one): once a result satisfies `ends` (the device did not answer), the
  // later calls are not made and report that result; once the window is
  // leaving, they report CallWorker::kNotMade. The results in order.
  std::vector<int> RunSeries(const std::vector<std::function<int()>>& calls, bool (*ends)(int result));
  const PageContext& Context() const { return context_; }
  static QRect Dlu(int x, int y, int w, int h);

 signals:
  // A configuration notice for the window (kCfgNotifyVideoStandard: the
  // device's video standard was written).
  void configNotify(int code, int value);

 protected:
  void SetSwallowKeys(bool on) { swallow_keys_ = on; }
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PageContext context_;
  bool swallow_keys_ = false;
};

}  // namespace palomer::config
