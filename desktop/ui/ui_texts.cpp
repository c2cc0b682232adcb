/*
 * Keeps one replaceable lookup function for the whole program and sends every text request, the
 * house font's included, through it.
 */
#include "ui/ui_texts.h"

namespace palomer::ui {
namespace {

// Built at first use, so it exists before any caller touches it.
TextLookup& Lookup() {
  static TextLookup lookup;
  return lookup;
}

}  // namespace

void SetTextLookup(TextLookup lookup) { Lookup() = std::move(lookup); }

QString UiText(const QString& key) {
  const TextLookup& lookup = Lookup();
  return lookup ? lookup(key) : key;
}

QString HouseFontFace() { return UiText(QStringLiteral("IDS_FONTMSSHELLDLG")); }

}  // namespace palomer::ui
