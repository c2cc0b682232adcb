#include "core/local_setup/setup_page_base.h"

#include <QPainter>
#include <QPushButton>

#include "core/users/operator_context.h"
#include "ui/label.h"
#include "ui/pub_skin.h"

namespace palomer {

SetupPageBase::SetupPageBase(OperatorContext& op, QWidget* parent) : QWidget(parent), op_(op) {}

QWidget* SetupPageBase::Control(int id) const {
  return findChild<QWidget*>(QString::number(id), Qt::FindChildrenRecursively);
}

QString SetupPageBase::Text(const char* key) const { return op_.GetLangText(key); }

void SetupPageBase::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::kLabelBackground);
}

void SetupPageBase::Number(QWidget* w, int id) { w->setObjectName(QString::number(id)); }

CLabel* SetupPageBase::AddLabel(int id, const QString& text, const QRect& at) {
  auto* label = new CLabel(this);
  label->SetDlgCtrlID(id);
  Number(label, id);
  CpubSkin().ApplyLabelStyle(*label, text, Text("IDS_FONTMSSHELLDLG"), ui::kLabelBackground, ui::kLabelText, true,
                             ui::kLabelFontSize);
  label->setGeometry(at);
  return label;
}

QPushButton* SetupPageBase::AddButton(int id, const char* key, const QRect& at) {
  auto* b = new QPushButton(Text(key), this);
  Number(b, id);
  b->setGeometry(at);
  return b;
}

}  // namespace palomer
