/*
 * Turns the command line into an Options record in one left-to-right pass, stopping at the first
 * bad argument with a message for the caller. Small helpers check numbers and split the texts that
 * describe control actions. Checks that depend on several options wait until the loop ends, so
 * options may come in any order. On failure the record may be partly filled and should not be
 * used.
 */
#include "driver_options.h"

#include <cstdlib>
#include <fstream>

namespace page_driver {
namespace {

// Writes `out` only on success. Base 0 lets strtol read the prefix, so "0x10" is 16 and "010" is
// 8. Empty text is refused first because strtol would stop at its terminator and it would pass as
// 0.
bool Number(const std::string& text, long min, long max, int* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (*end != '\0' || v < min || v > max) return false;
  *out = static_cast<int>(v);
  return true;
}

// "ID=VALUE"
bool Assignment(const std::string& text, Action* action) {
  // Splits at the first '=', so the value may hold more of them: "506=a=b" gives control "506" and
  // value "a=b". An empty value is accepted, an empty control is not.
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  action->control = text.substr(0, eq);
  action->value = text.substr(eq + 1);
  return true;
}

// "ID" or "ID@X,Y"
bool ClickTarget(const std::string& text, Action* action) {
  const auto at = text.find('@');
  // Without '@' the position is npos and substr takes the whole text as the control.
  action->control = text.substr(0, at);
  if (action->control.empty()) return false;
  if (at == std::string::npos) return true;
  const std::string point = text.substr(at + 1);
  const auto comma = point.find(',');
  action->at_point = true;
  // "226@5,8" gives control "226" at x 5, y 8. Both coordinates must be present; on failure the
  // half-filled action is dropped by the caller.
  return comma != std::string::npos && Number(point.substr(0, comma), 0, 10000, &action->x) &&
         Number(point.substr(comma + 1), 0, 10000, &action->y);
}

// Fails when the file cannot be opened or holds nothing; an empty first line still succeeds and
// gives an empty text.
bool ReadFirstLine(const std::string& path, std::string* out) {
  std::ifstream in(path);
  return static_cast<bool>(std::getline(in, *out));
}

}  // namespace

// The text ends with its own newline because the caller prints it without adding one.
const char* Usage() {
  return "usage: page_driver [--help] [--address A] --port P [--rpc-port R] [--user U]\n"
         "         (--password W | --password-file F) [--camera]\n"
         "         (--list | --tab N | --picker SOURCE | --editor CHANNEL [--mask HEX] [--ntsc] [--live])\n"
         "         [--select ID=INDEX] [--text ID=TEXT] [--click ID[@X,Y]] [--check ID=0|1] ...\n"
         "         [--screenshot FILE.png] [--lang-dir DIR] [--language N] [--data DIR] [--rights R]\n"
         "Opens the device through the program's device connection and shows one page of the\n"
         "remote configuration window by its tab (or the copy-to-channels picker, or the motion\n"
         "area editor), applies the actions in order to the controls named by their numbers,\n"
         "answers message boxes with OK, prints the boxes' texts and each control's state, and\n"
         "writes a screenshot. --list prints the tabs that have a page.\n";
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    const std::string value = has_value ? argv[i + 1] : std::string();
    // Puts the option's name before the reason and returns false, so a branch can report and leave
    // in one statement.
    const auto fail = [&](const char* why) {
      *error = arg + ": " + why;
      return false;
    };
    // Returns at once, so the port checks below don't apply and later arguments are not read.
    if (arg == "--help") { o->help = true; return true; }
    // The options that set `show` overwrite each other, so the last one given decides.
    if (arg == "--list") { o->show = Show::kList; continue; }
    if (arg == "--camera") { o->camera = true; continue; }
    if (arg == "--ntsc") { o->ntsc = true; continue; }
    if (arg == "--live") { o->live = true; continue; }
    // Options without a value were handled above. From here the next argument is consumed whatever
    // it looks like, even if it starts with "--".
    if (!has_value) return fail("needs a value");
    ++i;
    Action a;
    if (arg == "--address") o->address = value;
    else if (arg == "--port") { if (!Number(value, 1, 65535, &o->port)) return fail("a port 1..65535"); }
    else if (arg == "--rpc-port") { if (!Number(value, 1, 65535, &o->rpc_port)) return fail("a port 1..65535"); }
    else if (arg == "--user") o->user = value;
    else if (arg == "--password") o->password = value;
    else if (arg == "--password-file") { if (!ReadFirstLine(value, &o->password)) return fail("cannot read"); }
    else if (arg == "--tab") { o->show = Show::kPage; if (!Number(value, 0, 15, &o->tab)) return fail("a tab 0..15"); }
    else if (arg == "--picker") { o->show = Show::kPicker; if (!Number(value, 0, 31, &o->channel)) return fail("a channel 0..31"); }
    else if (arg == "--editor") { o->show = Show::kEditor; if (!Number(value, 0, 31, &o->channel)) return fail("a channel 0..31"); }
    else if (arg == "--mask") {
      // Two digits for each of the 32 mask bytes. Checked here because QByteArray::fromHex, which
      // decodes it later, skips invalid characters instead of failing.
      if (value.size() != 64 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return fail("64 hex digits");
      o->mask_hex = value;
    }
    else if (arg == "--select") { a.kind = ActionKind::kSelect; if (!Assignment(value, &a)) return fail("ID=INDEX"); o->actions.push_back(a); }
    else if (arg == "--text") { a.kind = ActionKind::kText; if (!Assignment(value, &a)) return fail("ID=TEXT"); o->actions.push_back(a); }
    else if (arg == "--check") {
      a.kind = ActionKind::kCheck;
      // Compared as text, so "01" or "true" is refused.
      if (!Assignment(value, &a) || (a.value != "0" && a.value != "1")) return fail("ID=0 or ID=1");
      o->actions.push_back(a);
    }
    else if (arg == "--click") { a.kind = ActionKind::kClick; if (!ClickTarget(value, &a)) return fail("ID or ID@X,Y"); o->actions.push_back(a); }
    else if (arg == "--screenshot") o->screenshot = value;
    else if (arg == "--lang-dir") o->lang_dir = value.empty() || value.back() == '/' ? value : value + "/";
    else if (arg == "--language") { if (!Number(value, 0, 5, &o->language)) return fail("0..5"); }
    else if (arg == "--data") o->data_folder = value;
    else if (arg == "--rights") { if (!Number(value, -1, 0x7FFFFFFF, &o->rights)) return fail("a number"); }
    else { *error = "unknown option " + arg; return false; }
  }
  // 0 means the option was not given, since the accepted range starts at 1. Listing tabs opens no
  // device and needs no port.
  if (o->show != Show::kList && o->port == 0) { *error = "--port is needed"; return false; }
  // A camera uses its one port for both connections, so only a DVR needs the second.
  if (o->show != Show::kList && !o->camera && o->rpc_port == 0) { *error = "--rpc-port is needed for a DVR"; return false; }
  return true;
}

}  // namespace page_driver
