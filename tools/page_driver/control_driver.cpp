/*
 * Finds widgets by object name below a root, applies actions to them and prints their state as
 * text. ApplyAction looks the control up, refuses a hidden one and passes the work to Select,
 * Click or Check; these give only a reason, to which it adds the control's name. DescribeAction
 * words an action for the log without applying it, and PrintControls writes a line per named
 * widget from what State returns. Nothing is kept between calls, and since widgets are touched
 * directly, all of it belongs on the GUI thread.
 */
#include "control_driver.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "config/dvr/select_static.h"
#include "ui/led_button.h"

namespace page_driver {
namespace {

// Every echo mode but Normal counts, so an edit that shows nothing at all is covered too. A null
// widget gives false, which DescribeAction relies on when the control is not found.
bool IsPasswordEdit(const QWidget* w) {
  const auto* edit = qobject_cast<const QLineEdit*>(w);
  return edit && edit->echoMode() != QLineEdit::Normal;
}

// Qt gives its own inner widgets names that begin with qt_; those and unnamed widgets are left out
// of the listing.
bool Named(const QObject* o) {
  const QString n = o->objectName();
  return !n.isEmpty() && !n.startsWith(QLatin1String("qt_"));
}

QString Quoted(const QString& text) { return QLatin1Char('"') + OneLine(text) + QLatin1Char('"'); }

QString ButtonState(const QAbstractButton* b) {
  QString s;
  // Asked before isCheckable() because this button has its own check value, which is printed as
  // the number it is.
  if (const auto* led = qobject_cast<const CLedButton*>(b)) s += QStringLiteral("check=%1 ").arg(led->GetCheck());
  else if (b->isCheckable()) s += QStringLiteral("checked=%1 ").arg(b->isChecked() ? 1 : 0);
  return s + QStringLiteral("text=") + Quoted(b->text());
}

QString TreeRow(const QTreeWidgetItem* item) {
  QStringList cells;
  for (int c = 0; c < item->columnCount(); ++c) cells << OneLine(item->text(c));
  return cells.join(QStringLiteral(" | "));
}

QString AreaState(const palomer::config::AreaSelector* a) {
  QString s = QStringLiteral("grid=%1x%2 cell=%3x%4 picture=%5 marked=")
                  .arg(a->Columns())
                  .arg(a->Rows())
                  .arg(a->CellWidth())
                  .arg(a->CellHeight())
                  .arg(a->PictureLoaded() ? 1 : 0);
  // Goes row by row, each cell as column, then row: marks at column 2 of row 0 and column 0 of row
  // 1 print as (2,0) (0,1).
  QStringList cells;
  for (int r = 0; r < a->Rows(); ++r)
    for (int c = 0; c < a->Columns(); ++c)
      if (a->Marked(c, r)) cells << QStringLiteral("(%1,%2)").arg(c).arg(r);
  return s + (cells.isEmpty() ? QStringLiteral("none") : cells.join(QLatin1Char(' ')));
}

// The state of a control, after its name, class, shown and enabled words.
QString State(QWidget* w, QStringList* extra_lines) {
  // Has to stay ahead of the plain edit below, which would print the password.
  if (IsPasswordEdit(w)) return QStringLiteral("text=<password>");
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return QStringLiteral("text=") + Quoted(edit->text());
  if (auto* combo = qobject_cast<QComboBox*>(w))
    return QStringLiteral("index=%1 count=%2 text=").arg(combo->currentIndex()).arg(combo->count()) +
           Quoted(combo->currentText());
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return ButtonState(b);
  if (auto* g = qobject_cast<QGroupBox*>(w)) {
    QString s = g->isCheckable() ? QStringLiteral("checked=%1 ").arg(g->isChecked() ? 1 : 0) : QString();
    return s + QStringLiteral("title=") + Quoted(g->title());
  }
  if (auto* l = qobject_cast<QLabel*>(w)) return QStringLiteral("text=") + Quoted(l->text());
  if (auto* s = qobject_cast<QSlider*>(w)) return QStringLiteral("value=%1").arg(s->value());
  if (auto* t = qobject_cast<QTabBar*>(w))
    return QStringLiteral("index=%1 count=%2 text=").arg(t->currentIndex()).arg(t->count()) +
           Quoted(t->tabText(t->currentIndex()));
  if (auto* list = qobject_cast<QListWidget*>(w)) {
    // Rows go to extra_lines, so the control's own line stays a single one.
    for (int i = 0; i < list->count(); ++i) *extra_lines << QStringLiteral("  row %1: %2").arg(i).arg(OneLine(list->item(i)->text()));
    return QStringLiteral("row=%1 rows=%2").arg(list->currentRow()).arg(list->count());
  }
  if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      *extra_lines << QStringLiteral("  row %1: %2").arg(i).arg(TreeRow(tree->topLevelItem(i)));
    // The row is -1 when nothing is current and also when the current item is a child, as only
    // top-level items have an index here.
    return QStringLiteral("row=%1 rows=%2")
        .arg(tree->currentItem() ? tree->indexOfTopLevelItem(tree->currentItem()) : -1)
        .arg(tree->topLevelItemCount());
  }
  if (auto* area = qobject_cast<palomer::config::AreaSelector*>(w)) return AreaState(area);
  return QString();
}

void Click(QWidget* w, const Action& action) {
  // A given point counts from the widget's own top left corner. Without one the middle is used:
  // (49,9) for a widget of 100 by 20.
  const QPoint at = action.at_point ? QPoint(action.x, action.y) : w->rect().center();
  QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// Indexes count from 0, and one out of range is refused with the number of entries, so a wrong
// script is reported instead of clearing the choice. Only the slider takes the number as a value.
bool Select(QWidget* w, int index, QString* error) {
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    if (index < 0 || index >= combo->count()) {
      *error = QStringLiteral("list has %1 entries").arg(combo->count());
      return false;
    }
    // What a choice in the open list does: the current entry changes, then
    // the list says which entry was chosen.
    combo->setCurrentIndex(index);
    // setCurrentIndex does not send this signal itself; sent here, it also goes out when the entry
    // was already the current one, as with a user's choice.
    emit combo->activated(index);
    return true;
  }
  if (auto* tabs = qobject_cast<QTabBar*>(w)) {
    if (index < 0 || index >= tabs->count()) {
      *error = QStringLiteral("tab bar has %1 tabs").arg(tabs->count());
      return false;
    }
    tabs->setCurrentIndex(index);
    return true;
  }
  if (auto* list = qobject_cast<QListWidget*>(w)) {
    if (index < 0 || index >= list->count()) {
      *error = QStringLiteral("list has %1 rows").arg(list->count());
      return false;
    }
    list->setCurrentRow(index);
    return true;
  }
  if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
    if (index < 0 || index >= tree->topLevelItemCount()) {
      *error = QStringLiteral("list has %1 rows").arg(tree->topLevelItemCount());
      return false;
    }
    tree->setCurrentItem(tree->topLevelItem(index));
    return true;
  }
  if (auto* slider = qobject_cast<QSlider*>(w)) {
    // QSlider limits the value to its range, so 150 on a slider from 0 to 100 sets 100 and still
    // counts as done.
    slider->setValue(index);
    return true;
  }
  *error = QStringLiteral("not a list");
  return false;
}

// Clicks only when the state differs, since a click toggles: asking for "on" twice must not switch
// it off again. The state is not read back after the click.
bool Check(QWidget* w, bool on, const Action& action, QString* error) {
  if (auto* led = qobject_cast<CLedButton*>(w)) {
    // Any check value other than 0 counts as on.
    if ((led->GetCheck() != 0) != on) Click(w, action);
    return true;
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    if (!b->isCheckable()) {
      *error = QStringLiteral("not a check box");
      return false;
    }
    if (b->isChecked() != on) Click(w, action);
    return true;
  }
  if (auto* g = qobject_cast<QGroupBox*>(w); g && g->isCheckable()) {
    if (g->isChecked() != on) {
      // A click in the middle of a group box would miss its check mark, so the state is set
      // directly. setChecked does not send clicked, hence the signal by hand.
      g->setChecked(on);
      emit g->clicked(on);
    }
    return true;
  }
  *error = QStringLiteral("not a check box");
  return false;
}

}  // namespace

QString OneLine(const QString& text) {
  QString s = text;
  // Backslashes go first. Done last, this would double the ones the other steps add, and a line
  // break would read as an escaped backslash followed by n.
  s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
  s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  s.replace(QLatin1Char('"'), QLatin1String("\\\""));
  return s;
}

// The root itself can match. Among widgets of the same name the first one shown wins; a hidden one
// is returned only when none is shown, which lets ApplyAction say "hidden" instead of "no
// control".
QWidget* FindControl(QWidget* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  QWidget* hidden = nullptr;
  for (QWidget* w : root->findChildren<QWidget*>(name)) {
    // Asks whether the widget would be seen if the root were, so it also works while the root is
    // not on screen.
    if (w->isVisibleTo(root)) return w;
    if (!hidden) hidden = w;
  }
  return hidden;
}

bool ApplyAction(QWidget* root, const Action& action, QString* error) {
  QWidget* w = FindControl(root, QString::fromStdString(action.control));
  if (!w) {
    *error = QStringLiteral("no control ") + QString::fromStdString(action.control);
    return false;
  }
  if (w != root && !w->isVisibleTo(root)) {
    *error = QStringLiteral("control %1 is hidden").arg(w->objectName());
    return false;
  }
  QString why;
  bool ok = true;
  switch (action.kind) {
    case ActionKind::kSelect: {
      bool number = false;
      const int index = QString::fromStdString(action.value).toInt(&number);
      // For text such as "2x" or an empty value the comma expression stores the reason and yields
      // false, and Select is not called.
      ok = number ? Select(w, index, &why) : (why = QStringLiteral("index is not a number"), false);
      break;
    }
    case ActionKind::kText: {
      auto* edit = qobject_cast<QLineEdit*>(w);
      if (!edit) {
        why = QStringLiteral("not an edit");
        ok = false;
        break;
      }
      // Typed, then the field is left: the page checks the entry then.
      edit->setText(QString::fromStdString(action.value));
      // Sent straight to the edit, which need not have had the focus. The reason matters:
      // QLineEdit does not take focus lost to a popup or another window as the end of editing.
      QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
      QCoreApplication::sendEvent(edit, &out);
      break;
    }
    case ActionKind::kClick:
      // The click is delivered before this returns, so if it opens a modal dialog, ApplyAction
      // comes back only once that dialog closes.
      Click(w, action);
      break;
    case ActionKind::kCheck:
      // Only "1" means on; any other value, an empty one included, means off.
      ok = Check(w, action.value == "1", action, &why);
      break;
  }
  if (!ok) *error = QStringLiteral("control %1: %2").arg(w->objectName(), why);
  return ok;
}

// The root is needed only for text actions, to see whether the control is a password edit.
QString DescribeAction(QWidget* root, const Action& action) {
  const QString name = QString::fromStdString(action.control);
  const QString value = QString::fromStdString(action.value);
  switch (action.kind) {
    case ActionKind::kSelect: return QStringLiteral("select %1 %2").arg(name, value);
    case ActionKind::kText:
      return QStringLiteral("text %1 ").arg(name) +
             (IsPasswordEdit(FindControl(root, name)) ? QStringLiteral("<password>") : Quoted(value));
    case ActionKind::kClick:
      return action.at_point ? QStringLiteral("click %1 at %2,%3").arg(name).arg(action.x).arg(action.y)
                             : QStringLiteral("click %1").arg(name);
    case ActionKind::kCheck: return QStringLiteral("check %1 %2").arg(name, value);
  }
  return QString();
}

void PrintControls(QWidget* root, std::FILE* out) {
  if (!root) return;
  // Covers all levels below the root, hidden widgets too, but not the root itself.
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!Named(w)) continue;
    QStringList extra;
    const QString state = State(w, &extra);
    // Filling in all five at once matters: with one arg() after another, a "%5" inside a control's
    // name would be taken for a placeholder.
    const QString line = QStringLiteral("control %1 %2 %3 %4 %5")
                             .arg(OneLine(w->objectName()), QString::fromLatin1(w->metaObject()->className()),
                                  w->isVisibleTo(root) ? QStringLiteral("shown") : QStringLiteral("hidden"),
                                  w->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"), state);
    // Trimming removes the blank left at the end when State has nothing to say about a type.
    std::fprintf(out, "%s\n", line.trimmed().toUtf8().constData());
    for (const QString& l : extra) std::fprintf(out, "%s\n", l.toUtf8().constData());
  }
}

}  // namespace page_driver
