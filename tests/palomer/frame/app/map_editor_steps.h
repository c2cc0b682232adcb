// The map editor as an operator works it in the real program: opened from
// the E-Map display, its scene menu chosen on the first row of the tree,
// and the scene dialog filled.
#pragma once

#include <string>

#include "e2e_program.h"

namespace palomer::test {

// The map editor, from the E-Map display's edit button.
void OpenTheMapEditor(Program& p);

// The scene menu of the editor's first row (anywhere in an empty tree),
// its `item`-th entry chosen (1 add, 2 add a child, 3 modify, 4 delete).
void ChooseFromTheSceneMenu(Program& p, int item);

// The scene dialog the menu opened, filled and confirmed: `name` typed
// over the name, and the picture at `picture` when given.
void FillTheSceneDialog(Program& p, const std::string& name, const std::string& picture);

}  // namespace palomer::test
