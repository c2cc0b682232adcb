/*
 * Works the editor through xdotool's mouse and keys; a failed ASSERT only returns from its helper,
 * so callers need ASSERT_NO_FATAL_FAILURE to stop too.
 */
#include "map_editor_steps.h"

#include <gtest/gtest.h>

namespace palomer::test {

void OpenTheMapEditor(Program& p) {
  Click(p.At("main.emap"));
  ASSERT_TRUE(p.WaitShown("emap"));
  Click(p.At("emap.edit"));
  ASSERT_TRUE(p.WaitShown("emapeditor"));
}

void ChooseFromTheSceneMenu(Program& p, int item) {
  const Area tree = p.At("emapeditor.scenes");
  Command({"xdotool", "mousemove", std::to_string(tree.x + 40), std::to_string(tree.y + 8)});
  // The left click comes first, on the row; the right click then opens the menu at the same spot.
  Command({"xdotool", "click", "1"});
  Command({"xdotool", "click", "3"});
  // The first Down lands on entry 1, so item 3 takes three presses.
  for (int i = 0; i < item; ++i) Command({"xdotool", "key", "--delay", "80", "Down"});
  Command({"xdotool", "key", "Return"});
}

void FillTheSceneDialog(Program& p, const std::string& name, const std::string& picture) {
  ASSERT_TRUE(p.WaitShown("scenefields"));
  Click(p.At("scenefields.name"));
  Command({"xdotool", "key", "ctrl+a"});
  Command({"xdotool", "type", "--delay", "30", name});
  // An empty `picture` leaves the path field untouched, as in a rename.
  if (!picture.empty()) TypeInto(p.At("scenefields.path"), picture);
  Click(p.At("scenefields.ok"));
}

}  // namespace palomer::test
