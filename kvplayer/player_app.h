// CPlayerApp: the player program. It names the player's own pictures to the
// picture registry, puts the player's texts behind the shared controls' text
// lookup, and runs the player window until it closes.
#pragma once

class CPlayerApp {
 public:
  // Done before the first window is made (tests call it too).
  static void Prepare();
  // Runs the window; the program's exit code.
  int InitInstance();
};
