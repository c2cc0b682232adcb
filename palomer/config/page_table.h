// The page table of the remote configuration window: for each page set
// (DVR, camera, NVR) its tabs with their caption keys and load rules, and
// the pages, one line per page class: how to make it and which tabs it
// fills. A class that serves in both camera sets is one object with a slot
// in each. A tab that no page fills shows an empty page area. The window
// makes its pages from the table and names no page class.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

#include "config/page/config_page.h"

class QWidget;

namespace palomer::config {

enum PageSetId : int { kSetDvr = 0, kSetCamera = 2, kSetNvr = 128 };
inline constexpr int kSetCount = 3;
inline constexpr int kSlotCount = 16;
// Index 0, 1, 2 of a set (DVR, camera, NVR); -1 for no set.
int SetIndex(int set);

enum class LoadRule {
  kTested,       // a failed load reports "IDS_GET_PARA_FAIL" and keeps the page out
  kUntested,     // the page is taken whatever its load returned
  kByUserLevel,  // DVR users: below level 10 the page shows disabled
};

struct TabSpec {
  const char* caption;  // a language key, or the caption itself when fixed
  LoadRule rule = LoadRule::kTested;
  bool fixed_caption = false;
};

struct PageSlot {
  int set;
  int tab;
};

using PageFactory = std::function<CConfigPage*(const PageContext& context, QWidget* parent)>;

struct PageEntry {
  PageFactory make;
  std::vector<PageSlot> places;
};

class PageTable {
 public:
  // The window's tabs of the three sets, without pages.
  static PageTable StandardTabs();

  const std::vector<TabSpec>& Tabs(int set) const;
  const std::vector<PageEntry>& Pages() const { return pages_; }

  void Add(PageFactory make, std::vector<PageSlot> places);
  template <class P>
  void Add(std::initializer_list<PageSlot> places) {
    Add([](const PageContext& c, QWidget* parent) -> CConfigPage* { return new P(c, parent); },
        std::vector<PageSlot>(places));
  }

 private:
  std::array<std::vector<TabSpec>, kSetCount> tabs_;
  std::vector<PageEntry> pages_;
};

// The standard tabs with every page the program has.
PageTable DefaultPageTable();

}  // namespace palomer::config
