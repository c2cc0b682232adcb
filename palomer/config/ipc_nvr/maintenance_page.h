// The maintenance pages of cameras and NVRs: a restart button (set code 257)
// and a factory-defaults button (set code 259), each a bare command. Either
// command cuts the device off or wipes its settings, so each click asks
// first (Yes/No); No sends nothing. The result decides the message: the
// success text when the device took it, "IDS_MSGSAVEFAILED" otherwise.
// Nothing is read from the device: loading only keeps the login handle.
#pragma once

#include "config/page/ipc_config_page.h"

class QPushButton;

namespace palomer::config {

class MaintenancePage : public CIpcConfigPage {
  Q_OBJECT

 public:
  int LoadParams() override;
  void ResetRecords() override {}

  // The button commands.
  void Restart();
  void FactoryDefaults();
  QPushButton* RestartButton() const { return restart_; }
  QPushButton* DefaultsButton() const { return defaults_; }

 protected:
  struct Layout {
    int width_dlu, height_dlu;
    QPoint restart_dlu, defaults_dlu;
    bool swallow_keys;
  };
  MaintenancePage(const PageContext& context, QWidget* parent, const Layout& layout);

 private:
  void Send(std::uint32_t code, const char* question_key, const char* success_key);

  QPushButton* restart_;
  QPushButton* defaults_;
};

class CDlgIpcInit : public MaintenancePage {
  Q_OBJECT

 public:
  explicit CDlgIpcInit(const PageContext& context, QWidget* parent = nullptr);
};

class CDlgMaintanceNVR : public MaintenancePage {
  Q_OBJECT

 public:
  explicit CDlgMaintanceNVR(const PageContext& context, QWidget* parent = nullptr);
};

}  // namespace palomer::config
