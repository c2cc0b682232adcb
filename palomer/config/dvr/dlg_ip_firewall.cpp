/*
 * Edits the DVR's IP filter record, which holds a block list and an allow list of fixed slots; the
 * mode picks the one shown and changed. A slot's state is 0 for empty, 1 for active and 2 for
 * inactive. Box k stands for slot k, and a ticked box means active. Changing the mode, adding,
 * deleting and restoring work on the page's copy and then redraw from it, while lists are packed
 * after a refresh and renumbered before a save.
 */
#include "config/dvr/dlg_ip_firewall.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include "ui/label.h"

namespace palomer::config {
namespace {

using records::dvr::IpFilterEntry;

// Active and inactive entries to the front in their order, numbered from 1;
// the slots after them empty.
template <class Entries>
void Compact(Entries& list) {
  Entries out{};
  std::size_t n = 0;
  for (const IpFilterEntry& e : list) {
    // Any state but 1 and 2 is dropped, not just 0: states 1, 0, 2, 7, 1, 0 become 1, 2, 1 with
    // the numbers 1, 2, 3.
    if (e.state != 1 && e.state != 2) continue;
    out[n] = e;
    out[n].number = static_cast<std::uint8_t>(n + 1);
    ++n;
  }
  list = out;
}

// Four decimal parts 0..255, else false.
bool ParseAddress(const QString& text, std::array<std::uint8_t, 4>* out) {
  const QStringList parts = text.split('.');
  // Splitting keeps empty parts, so "1..2.3" passes this test and fails below, where the empty
  // part is no number. After a false return *out may be partly written; OnAdd uses it only on
  // true.
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const int v = parts[i].trimmed().toInt(&ok, 10);
    if (!ok || v < 0 || v > 255) return false;
    (*out)[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
  }
  return true;
}

}  // namespace

CDlgIpFirewall::CDlgIpFirewall(const PageContext& context, QWidget* parent) : RecordPage(context, parent) {
  mode_ = new QComboBox(this);
  mode_->setObjectName(QString::number(kIdMode));
  mode_->addItems({Text("IDS_STRCLOSE"), Text("IDS_STRBLOCK"), Text("IDS_STRALLOW")});
  mode_->setCurrentIndex(0);
  mode_->setGeometry(Dlu(12, 12, 80, 14));
  auto* label = new CLabel(this);
  StyleLabel(*label, "");
  label->setText(QStringLiteral("IP:"));
  label->setObjectName(QStringLiteral("714"));
  label->setGeometry(Dlu(104, 14, 14, 10));
  address_ = new QLineEdit(this);
  address_->setObjectName(QString::number(kIdAddress));
  // Room for the longest dotted address, 255.255.255.255.
  address_->setMaxLength(15);
  address_->setGeometry(Dlu(120, 12, 80, 14));
  add_ = new QPushButton(QStringLiteral("+"), this);
  add_->setObjectName(QString::number(kIdAdd));
  add_->setGeometry(Dlu(206, 12, 20, 14));
  delete_ = new QPushButton(QStringLiteral("--"), this);
  delete_->setObjectName(QString::number(kIdDelete));
  delete_->setGeometry(Dlu(230, 12, 20, 14));
  for (QPushButton* b : {add_, delete_}) b->setAutoDefault(false);
  for (int k = 0; k < kSlots; ++k) {
    auto* box = new QCheckBox(this);
    box->setObjectName(QString::number(kIdFirstBox + k));
    box->setGeometry(Dlu(24, 36 + 16 * k, 100, 12));
    box->hide();
    boxes_[static_cast<size_t>(k)] = box;
    // Qt does not emit clicked for setChecked, so ShowRecord can set the boxes without calling
    // OnBox.
    connect(box, &QCheckBox::clicked, this, [this, k] { OnBox(k); });
  }
  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  connect(mode_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnMode(i); });
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(SaveButton(), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { Refresh(); });
  ShowRecord();
}

int CDlgIpFirewall::Refreshed(bool ok) {
  if (!ok) Message("IDS_MSGREFRESHFAILED");
  // Both lists are packed, whichever is in use, because OnMode can switch to the other without a
  // new read.
  Compact(Edited().block);
  Compact(Edited().allow);
  ShowRecord();
  return 0;
}

CDlgIpFirewall::Entries* CDlgIpFirewall::CurrentList(std::uint8_t** count) {
  // The pointers lead into the page's copy, so writing through them edits the record. Without a
  // list *count is null too, and callers have to test the list before they touch the count.
  switch (Edited().mode) {
    case 1:
      *count = &Edited().block_count;
      return &Edited().block;
    case 2:
      *count = &Edited().allow_count;
      return &Edited().allow;
    default:
      *count = nullptr;
      return nullptr;
  }
}

void CDlgIpFirewall::ShowRecord() {
  const int mode = Record().mode;
  // A mode above 2 leaves the list blank; CurrentList then gives null, which disables both buttons
  // and hides the boxes.
  mode_->setCurrentIndex(mode <= 2 ? mode : -1);
  std::uint8_t* count = nullptr;
  const Entries* list = CurrentList(&count);
  add_->setEnabled(list != nullptr);
  delete_->setEnabled(list != nullptr);
  for (std::size_t k = 0; k < kSlots; ++k) {
    QCheckBox* box = boxes_[k];
    const IpFilterEntry* e = list ? &(*list)[k] : nullptr;
    if (!e || e->state == 0) {
      box->hide();
      continue;
    }
    box->setText(QStringLiteral("%1.%2.%3.%4")
                     .arg(e->address[0])
                     .arg(e->address[1])
                     .arg(e->address[2])
                     .arg(e->address[3]));
    box->setChecked(e->state == 1);
    box->show();
  }
}

void CDlgIpFirewall::OnMode(int index) {
  if (index < 0 || index > 2) return;
  Edited().mode = static_cast<std::uint8_t>(index);
  ShowRecord();
}

void CDlgIpFirewall::OnAdd() {
  std::uint8_t* count = nullptr;
  Entries* list = CurrentList(&count);
  std::array<std::uint8_t, 4> address{};
  if (list && ParseAddress(address_->text(), &address)) {
    // The first empty slot takes the address, as an active entry. A full list is left unchanged.
    for (std::size_t k = 0; k < kSlots; ++k) {
      IpFilterEntry& e = (*list)[k];
      if (e.state != 0) continue;
      e.state = 1;
      e.number = static_cast<std::uint8_t>(k + 1);
      e.address = address;
      if (*count < kSlots) ++*count;
      break;
    }
  } else if (list) {
    Message("IDS_INVALIDPARA");
  }
  ShowRecord();
}

void CDlgIpFirewall::OnBox(int k) {
  std::uint8_t* count = nullptr;
  Entries* list = CurrentList(&count);
  if (!list || k < 0 || k >= kSlots) return;
  (*list)[static_cast<std::size_t>(k)].state = boxes_[static_cast<std::size_t>(k)]->isChecked() ? 1 : 2;
}

void CDlgIpFirewall::OnDelete() {
  std::uint8_t* count = nullptr;
  Entries* list = CurrentList(&count);
  if (!list) return;
  std::size_t k = 0;
  // Removes the unticked entries, state 2. After a removal k stays, because the next entry has
  // moved into its slot: 1, 2, 2, 1 becomes 1, 2, 1 and then 1, 1.
  while (k < kSlots) {
    if ((*list)[k].state != 2) {
      ++k;
      continue;
    }
    for (std::size_t j = k; j + 1 < kSlots; ++j) {
      (*list)[j] = (*list)[j + 1];
      if ((*list)[j].state != 0) (*list)[j].number = static_cast<std::uint8_t>(j + 1);
    }
    // Shifting leaves the last slot as it was. Unless it is emptied its entry would appear twice,
    // and with state 2 there the loop would not end.
    IpFilterEntry& last = (*list)[kSlots - 1];
    last.state = 0;
    last.number = 0;
    if (*count > 0) --*count;
  }
  ShowRecord();
}

void CDlgIpFirewall::OnSave() {
  auto& r = Edited();
  for (const auto& [list, count] : {std::pair{&r.block, r.block_count}, std::pair{&r.allow, r.allow_count}}) {
    // A count above the number of slots is cut down before it is used as an index limit. The
    // numbers then run downwards: three entries get 3, 2, 1.
    const int n = std::min<int>(count, kSlots);
    for (int i = 0; i < n; ++i)
      (*list)[static_cast<std::size_t>(i)].number = static_cast<std::uint8_t>(n - i);
  }
  SaveRecord();
}

void CDlgIpFirewall::OnRestore() {
  // Replaces the whole copy, so both lists go and not just the one shown; the DVR's own settings
  // are untouched until Save.
  Edited() = {};
  ShowRecord();
}

}  // namespace palomer::config
