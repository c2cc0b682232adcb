// Shared pieces of the in-process window tests: scratch folders for a run of
// the program, English texts, message boxes answered by the test, and a
// helper that acts on the next modal dialog.
#pragma once

#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/app/app.h"
#include "frame/main_window/main_window.h"
#include "ui/message_box.h"

namespace palomer::test {

// Folders of one run: language files from the source tree, data and
// configuration in a fresh scratch folder.
CBrenvikApp::Folders RunFolders(const std::string& name);

// Records every message box and answers Yes/No boxes with the queued
// answers (No when none is queued), OK/Cancel boxes with a queued answer
// when there is one, and other boxes with OK.
class MessageRecorder {
 public:
  MessageRecorder();
  ~MessageRecorder();
  std::vector<palomer::ui::MessageRequest> seen;
  std::deque<int> answers;
};

// English text of a key.
QString En(const char* key);

// Calls `act` with the next modal dialog that `matches` once it is shown
// (polling the event loop), at most once.
void OnModal(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act);

std::string ReadText(const std::string& path);

// Builds the application object of `folders` with "Admin" logged in holding
// `rights`, and its main window with the local paths loaded and initialised.
// False when the window does not initialise.
bool OpenProgram(const CBrenvikApp::Folders& folders, int rights, std::unique_ptr<CBrenvikApp>* app,
                 std::unique_ptr<CBrenvikDlg>* dlg);

// The buttons of the main window's top and bottom toolbars, in their order.
std::vector<QWidget*> ToolbarButtons(const CBrenvikDlg& dlg);
// A widget's rectangle on the screen (a window's with its frame).
QRect ScreenRect(const QWidget& w);

}  // namespace palomer::test
