// Message boxes of the program's windows: a text, a caption, a set of
// buttons, and the button the operator chose. Every window shows its boxes
// through MessageBox(), so tests can answer them through a hook instead of
// a person (the hook sees the same text, caption and buttons). A box shown
// borrows the descriptor reserve (descriptor_reserve.h) while it is open.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace palomer::ui {

// Buttons and results, numbered as the program has always numbered them.
enum MessageButtons { kMbOk = 0, kMbOkCancel = 1, kMbYesNo = 4 };
enum MessageIcon { kIconNone = 0, kIconInformation = 1, kIconWarning = 2, kIconQuestion = 3 };
enum MessageResult { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

struct MessageRequest {
  QWidget* parent = nullptr;
  QString text;
  QString caption;
  MessageButtons buttons = kMbOk;
  MessageIcon icon = kIconNone;
};

// Shows a modal box and returns the chosen button (Escape chooses Cancel or No).
int MessageBox(QWidget* parent, const QString& text, const QString& caption, MessageButtons buttons = kMbOk,
               MessageIcon icon = kIconNone);

// Answers every box through `hook` in place of showing it (an empty
// function shows boxes again). For tests.
using MessageHook = std::function<int(const MessageRequest&)>;
void SetMessageBoxHook(MessageHook hook);

// Called with every box just after it is shown, before the operator
// answers (for end-to-end tests that locate it on the screen).
using MessageShownHook = std::function<void(QWidget* box)>;
void SetMessageBoxShownHook(MessageShownHook hook);

}  // namespace palomer::ui
