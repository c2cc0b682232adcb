/*
 * Shows a modal message box and returns the id of the answer. An installed message hook answers
 * instead of the box; otherwise the box is built, the shown hook is scheduled if there is one, and
 * exec blocks until the box closes. Both hooks live in function-local statics, so setting one
 * replaces the former for every later call.
 */
#include "ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "ui/descriptor_reserve.h"

namespace palomer::ui {
namespace {

MessageHook& Hook() {
  static MessageHook hook;
  return hook;
}

MessageShownHook& ShownHook() {
  static MessageShownHook hook;
  return hook;
}

}  // namespace

void SetMessageBoxHook(MessageHook hook) { Hook() = std::move(hook); }
void SetMessageBoxShownHook(MessageShownHook hook) { ShownHook() = std::move(hook); }

int MessageBox(QWidget* parent, const QString& text, const QString& caption, MessageButtons buttons,
               MessageIcon icon) {
  if (const MessageHook& hook = Hook()) return hook(MessageRequest{parent, text, caption, buttons, icon});
  // The box is drawn also when the program's descriptors ran out (it may
  // be what tells so).
  const DescriptorReserveLoan reserve;
  QMessageBox box(parent);
  box.setWindowTitle(caption);
  box.setText(text);
  switch (icon) {
    case kIconInformation: box.setIcon(QMessageBox::Information); break;
    case kIconWarning: box.setIcon(QMessageBox::Warning); break;
    case kIconQuestion: box.setIcon(QMessageBox::Question); break;
    default: break;
  }
  QAbstractButton* ok = nullptr;
  QAbstractButton* cancel = nullptr;
  QAbstractButton* yes = nullptr;
  QAbstractButton* no = nullptr;
  if (buttons == kMbYesNo) {
    yes = box.addButton(QMessageBox::Yes);
    no = box.addButton(QMessageBox::No);
    box.setEscapeButton(no);
  } else {
    ok = box.addButton(QMessageBox::Ok);
    if (buttons == kMbOkCancel) cancel = box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(cancel ? cancel : ok);
  }
  // The zero timer fires once exec runs the event loop, so the hook meets an open box. The hook is
  // captured by copy, so replacing it meanwhile does not affect this call.
  if (const MessageShownHook& shown = ShownHook()) QTimer::singleShot(0, &box, [&box, shown] { shown(&box); });
  box.exec();
  QAbstractButton* chosen = box.clickedButton();
  // Buttons that were not added are null, and so is clickedButton when none was recorded; the
  // second test keeps those two from matching.
  if (chosen == yes && yes) return kIdYes;
  if (chosen == no && no) return kIdNo;
  if (chosen == cancel && cancel) return kIdCancel;
  if (buttons == kMbYesNo) return kIdNo;
  return chosen == ok ? kIdOk : (cancel ? kIdCancel : kIdOk);
}

}  // namespace palomer::ui
