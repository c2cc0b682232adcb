/*
 * Gives configuration pages their shared base: texts, styled controls, message boxes, painting,
 * key handling and the way to device calls. Everything rests on the PageContext copied at
 * construction, whose operator context and worker may both be null. With a worker, calls go to its
 * thread and its leaving state silences message boxes; without one, calls run directly on the
 * caller's thread.
 */
#include "config/page/config_page.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include <cstring>

#include "config/page/call_worker.h"
#include "ini/ini_profile.h"
#include "core/users/operator_context.h"
#include "ui/caption_fit.h"
#include "ui/dialog_units.h"
#include "ui/label.h"
#include "ui/message_box.h"
#include "ui/pub_skin.h"

namespace palomer::config {

// The header repeats the size as a plain number; this stops the build if it and the label font
// size drift apart.
static_assert(CConfigPage::kCaptionSize == palomer::ui::kLabelFontSize);

// An empty value counts as missing, so the built-in default stays.
PageSettings LoadPageSettings(const std::string& profile_path) {
  PageSettings s;
  char buf[128];
  if (platform::ini::GetPrivateProfileString("ConfigPages", "SmsDefaultPassword", "", buf, sizeof(buf),
                                             profile_path) > 0)
    s.sms_default_password = buf;
  // The buffer held a password; explicit_bzero is used because a plain memset before return may be
  // optimised away.
  explicit_bzero(buf, sizeof(buf));
  return s;
}

CConfigPage::CConfigPage(const PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  // Qt no longer clears the background itself, so paintEvent must fill the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

CConfigPage::~CConfigPage() = default;

QString CConfigPage::Text(std::string_view key) const {
  return context_.op ? context_.op->GetLangText(key) : QString();
}

void CConfigPage::StyleLabel(CLabel& label, std::string_view key, int size) const {
  CpubSkin skin;
  skin.ApplyLabelStyle(label, Text(key), Text("IDS_FONTMSSHELLDLG"), palomer::ui::kLabelBackground,
                       palomer::ui::kLabelText, true, size);
}

CLabel* CConfigPage::AddLabel(std::string_view key, const QRect& dlu, int size) {
  auto* label = new CLabel(this);
  StyleLabel(*label, key, size);
  label->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
  // The caption is fitted after the geometry is set, because the fit depends on the label's place.
  palomer::ui::FitCaption(label);
  return label;
}

QPushButton* CConfigPage::AddButton(std::string_view key, const QRect& dlu) {
  auto* button = new QPushButton(Text(key), this);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setGeometry(Dlu(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
  palomer::ui::FitCaption(button);
  return button;
}

void CConfigPage::Message(std::string_view key) { MessageText(Text(key)); }

void CConfigPage::MessageText(const QString& text) {
  if (Leaving()) return;
  palomer::ui::MessageBox(this, text, QString());
}

// Without a worker a page never counts as leaving.
bool CConfigPage::Leaving() const { return context_.worker && context_.worker->Leaving(); }

bool CConfigPage::RunCalls(const std::function<void()>& calls) {
  if (context_.worker) return context_.worker->Run(calls);
  // Empty calls give false here as they do in CallWorker::Run.
  if (!calls) return false;
  calls();
  return true;
}

std::vector<int> CConfigPage::RunSeries(const std::vector<std::function<int()>>& calls, bool (*ends)(int result)) {
  if (context_.worker) return context_.worker->RunSeries(calls, ends);
  // With no leaving flag passed, only a result that satisfies ends cuts the series short.
  return CallWorker::RunSeriesHere(calls, ends);
}

QRect CConfigPage::Dlu(int x, int y, int w, int h) { return palomer::ui::DluRect(x, y, w, h); }

void CConfigPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kPageBackground);
}

void CConfigPage::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool enter_or_escape = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
  if (swallow_keys_ && enter_or_escape) {
    // Accepting the event keeps Qt from passing it on to the parent widget.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);  // ignores it: the window decides
}

}  // namespace palomer::config
