// Language texts as the controls see them.
//
// The controls never read a language file. They ask for a text by its key
// (for example "IDS_DEVICE" or "IDS_FONTMSSHELLDLG") through UiText(), and
// the program installs the real lookup once at start, on the GUI thread,
// before it builds its first window:
//
//     palomer::ui::SetTextLookup([&lang](const QString& key) { return lang.Text(key); });
//
// Until a lookup is installed UiText() returns the key itself, so a control
// shown without the language subsystem still shows something readable. A
// lookup that does not know a key returns what it chooses (the language
// files give an empty text); the controls show whatever comes back.
// Installing an empty function restores the key-echo behaviour.
#pragma once

#include <QString>

#include <functional>

namespace palomer::ui {

using TextLookup = std::function<QString(const QString& key)>;

void SetTextLookup(TextLookup lookup);
QString UiText(const QString& key);

// The face name of the house font: the language text of "IDS_FONTMSSHELLDLG".
QString HouseFontFace();

}  // namespace palomer::ui
