// While it lives, the controls read their language texts in English.
#pragma once

#include "gui_fixture.h"
#include "ui/ui_texts.h"

namespace palomer::test {

class EnglishUiTexts {
 public:
  EnglishUiTexts() {
    palomer::ui::SetTextLookup([](const QString& key) { return En(key.toUtf8().constData()); });
  }
  ~EnglishUiTexts() { palomer::ui::SetTextLookup(nullptr); }
  EnglishUiTexts(const EnglishUiTexts&) = delete;
  EnglishUiTexts& operator=(const EnglishUiTexts&) = delete;
};

}  // namespace palomer::test
