/*
 * Gives the setup pages their common means of building and finding controls. A control's number is
 * stored as its object name, and lookups search by that name, so a control must be numbered before
 * it can be found. Labels share one styling routine, which the width measurement uses too, so
 * measured and shown text agree.
 */
#include "core/local_setup/setup_page_base.h"

#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "core/users/operator_context.h"
#include "ui/caption_fit.h"
#include "ui/label.h"
#include "ui/pub_skin.h"

namespace palomer {

SetupPageBase::SetupPageBase(OperatorContext& op, QWidget* parent) : QWidget(parent), op_(op) {}

QWidget* SetupPageBase::Control(int id) const {
  // Also finds controls nested inside other widgets of the page.
  return findChild<QWidget*>(QString::number(id), Qt::FindChildrenRecursively);
}

QString SetupPageBase::Text(const char* key) const { return op_.GetLangText(key); }

void SetupPageBase::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::kLabelBackground);
}

void SetupPageBase::Number(QWidget* w, int id) { w->setObjectName(QString::number(id)); }

namespace {

void StyleLabel(CLabel& label, const QString& text, const QString& face) {
  CpubSkin().ApplyLabelStyle(label, text, face, ui::kLabelBackground, ui::kLabelText, true,
                             ui::kLabelFontSize);
}

}  // namespace

int SetupPageBase::LabelWidthFor(std::initializer_list<const char*> keys) const {
  CLabel probe;
  int widest = 0;
  for (const char* key : keys) {
    // Styled before measuring, because the font and margins set here decide the width.
    StyleLabel(probe, Text(key), Text("IDS_FONTMSSHELLDLG"));
    const QMargins margins = probe.contentsMargins();
    widest =
        std::max(widest, probe.fontMetrics().horizontalAdvance(Text(key)) + margins.left() + margins.right());
  }
  return widest;
}

int SetupPageBase::ButtonWidthFor(const char* key) const {
  const QPushButton probe(Text(key));
  return probe.sizeHint().width();
}

CLabel* SetupPageBase::AddLabel(int id, const QString& text, const QRect& at) {
  auto* label = new CLabel(this);
  label->SetDlgCtrlID(id);
  Number(label, id);
  StyleLabel(*label, text, Text("IDS_FONTMSSHELLDLG"));
  label->setGeometry(at);
  // Comes after the geometry, as the caption is fitted to the room the label has.
  ui::FitCaption(label);
  return label;
}

QPushButton* SetupPageBase::AddButton(int id, const char* key, const QRect& at) {
  auto* b = new QPushButton(Text(key), this);
  Number(b, id);
  b->setGeometry(at);
  ui::FitCaption(b);
  return b;
}

}  // namespace palomer
