/*
 * Builds the page for one ShelterCfg record by binding a check box and a four-item list to its
 * fields, so that the base page's Refresh and Save can move values between controls and record.
 * Loading needs an open session first, then runs the same Refresh as the button.
 */
#include "config/ipc_nvr/dlg_shelter_ipc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace palomer::config {

using records::ipc::ShelterCfg;

CDlgShelterIpc::CDlgShelterIpc(const PageContext& context, QWidget* parent)
    : RecordPage(context, parent),
      alarm_(new QCheckBox(this)),
      sensitivity_(new QComboBox(this)),
      refresh_(AddButton("IDS_STRREFLASH", QRect(150, 120, 60, 16))),
      save_(AddButton("IDS_SAVE", QRect(220, 120, 60, 16))) {
  resize(Dlu(0, 0, 357, 290).size());
  AddLabel("IDS_VIDEOCOVERALARM", QRect(40, 40, 100, 14));
  alarm_->setGeometry(Dlu(150, 40, 14, 14));
  AddLabel("IDS_STA_SMART", QRect(40, 70, 100, 14));
  sensitivity_->setGeometry(Dlu(150, 70, 120, 14));
  // Highest is added first, so it is item 0, the one selected until a read shows another.
  for (const char* key : {"IDS_STRHIGHEST", "IDS_STRHIGHER", "IDS_STRNORMAL", "IDS_STRLOW"})
    sensitivity_->addItem(Text(key));
  sensitivity_->setCurrentIndex(0);
  fields_.Check<&ShelterCfg::alarm>(alarm_, true);
  fields_.List<&ShelterCfg::sensitivity>(sensitivity_);
  refresh_->setObjectName(QStringLiteral("refresh"));
  save_->setObjectName(QStringLiteral("save"));
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
}

int CDlgShelterIpc::LoadParams() {
  if (!OpenSession()) return -1;
  return Refresh();
}

// The base class handles the outcome first; this override only turns it into the 0 or -1 that
// LoadParams hands on.
int CDlgShelterIpc::Refreshed(bool ok) {
  RecordPage::Refreshed(ok);
  return ok ? 0 : -1;
}

}  // namespace palomer::config
