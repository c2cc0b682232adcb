// What the local setup tests share: message boxes recorded and answered
// from a queue, a fixture with a fake operator (texts are their keys), a
// fake directory and a fake host over a scratch data folder, and a window
// kept as a picture for a person to look at.
#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/device_tree/device_list_file.h"
#include "../live_view/fake_live_view_hosts.h"
#include "fake_local_setup_host.h"
#include "ui/message_box.h"

class QWidget;

namespace palomer::test {

// Records every box; answers from `answers` while it holds any, else OK
// (Yes for Yes/No boxes).
class BoxLog {
 public:
  BoxLog();
  ~BoxLog();
  // The texts seen, in order.
  std::vector<QString> Texts() const;
  void Clear() { seen.clear(); }
  std::vector<ui::MessageRequest> seen;
  std::deque<int> answers;
};

class LocalSetupTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string data_;
  std::unique_ptr<FakeOperator> op_;
  FakeDirectory directory_;
  FakeSetupHost host_;
  BoxLog boxes_;
};

// Saves a picture of `w` as <screenshots>/local_setup/<name>.png.
void KeepPicture(QWidget& w, const QString& name);

}  // namespace palomer::test
