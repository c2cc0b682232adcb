// What the PTZ page asks of the window around it: what a press or release
// of one of its pad buttons does (to the selected live-view window), and
// its title's text. Tests answer it themselves.
#pragma once

#include <QString>

class CPagePTZCtrl;

namespace palomer {

class PtzPageHost {
 public:
  virtual ~PtzPageHost() = default;

  // Control `id` of `page` pressed (kPtzPressed) or released
  // (kPtzReleased); the page holds the preset number. 0 handled, -1 without
  // a selected window.
  virtual int OnPtzButton(CPagePTZCtrl& page, int id, int state) = 0;
  virtual QString LangText(const char* key) const = 0;
};

}  // namespace palomer
