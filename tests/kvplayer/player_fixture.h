// A player window on the scripted engine, with message boxes answered and
// recorded, and the open dialog replaced.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>

#include "fake_engine.h"
#include "player_dlg.h"
#include "skin_button.h"
#include "ui/bitmap_slider.h"
#include "ui/message_box.h"

namespace kvplayer::test {

// Runs the event loop until `done` holds; false when it did not within
// `limit_ms`. (QtTest's QTRY macros leave a GoogleTest test silently.)
template <typename Done>
bool Until(Done done, int limit_ms = 10000) {
  QDeadlineTimer deadline(limit_ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(10);
  }
  return true;
}

class PlayerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFake();
    palomer::ui::SetMessageBoxHook([this](const palomer::ui::MessageRequest& r) {
      boxes.push_back(r.text + QLatin1Char('|') + r.caption);
      return static_cast<int>(palomer::ui::kIdOk);
    });
    CPlayerDlg::SetOpenFileHook([this](QWidget*) { return next_open; });
    dlg = std::make_unique<CPlayerDlg>(Engine());
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  void TearDown() override {
    dlg.reset();
    palomer::ui::SetMessageBoxHook({});
    CPlayerDlg::SetOpenFileHook({});
  }
  // The engine the window plays with: the scripted one unless a fixture
  // takes the real one.
  virtual const EngineCalls& Engine() const { return FakeEngineCalls(); }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Opens `path` through the open button and lets the engine's reports in.
  void Open(const QString& path = QStringLiteral("/media/clip.avi")) {
    next_open = path;
    dlg->Button(CPlayerDlg::kIdOpen)->click();
    Settle();
  }
  QString Text(int id) const { return dlg->Label(id)->text(); }
  QString Tip(int id) const { return dlg->Control(id)->toolTip(); }

  std::unique_ptr<CPlayerDlg> dlg;
  QStringList boxes;
  QString next_open;
};

}  // namespace kvplayer::test
