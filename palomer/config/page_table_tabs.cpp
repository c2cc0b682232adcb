#include "config/page_table.h"

namespace palomer::config {

int SetIndex(int set) {
  switch (set) {
    case kSetDvr: return 0;
    case kSetCamera: return 1;
    case kSetNvr: return 2;
    default: return -1;
  }
}

PageTable PageTable::StandardTabs() {
  PageTable t;
  t.tabs_[0] = {
      {"IDS_IPC_VIDEOSETTING"}, {"IDS_RECORDSETTING"},  {"IDS_DEVICEALARM"},
      {"IDS_CHANNELALARM"},     {"IDS_PTZSETTING"},     {"IDS_ACTIVENET"},
      {"IDS_MOBILENET"},        {"IDS_STREMAILSETTING"},
      // The FTP page's own tab, right after the e-mail page; its caption is
      // the fixed text of the page's own label.
      {"FTP", LoadRule::kTested, true},
      {"IDS_STRUSERMANAGER", LoadRule::kByUserLevel},
      {"IDS_OTHERSETTING"},     {"IDS_HDINFO"},         {"IDS_VERSION"},
      {"IDS_STRIPFIREWALL"},    {"IDS_STRSMSSETTING"},
  };
  t.tabs_[1] = {
      {"IDS_IPC_VIDEOSETTING"}, {"IDS_IPC_IMAGESETTING"}, {"IDS_CHANNELALARM"},   {"IDS_VIDESHELDERALARM"},
      {"IDS_ACTIVENET"},        {"IDS_MOBILENET"},        {"IDS_STREMAILSETTING"}, {"IDS_IPC_TIMESETTING"},
      {"IDS_IPC_SYSTEMSETTING"}, {"IDS_STRUSERMANAGER"},  {"IDS_VERSION"},
  };
  t.tabs_[2] = {
      {"IDS_IPC_VIDEOSETTING"},
      {"IDS_IPC_IMAGESETTING", LoadRule::kUntested},
      {"IDS_CHANNELALARM"},
      {"IDS_DEVICEALARM"},
      {"IDS_RECORDSETTING"},
      {"IDS_PTZSETTING"},
      {"IDS_ACTIVENET"},
      {"IDS_MOBILENET"},
      {"IDS_IPC_TIMESETTING", LoadRule::kUntested},
      {"IDS_IPC_SYSTEMSETTING", LoadRule::kUntested},
      {"IDS_STRUSERMANAGER", LoadRule::kUntested},
      {"IDS_HDINFO"},
      {"IDS_VERSION", LoadRule::kUntested},
  };
  return t;
}

const std::vector<TabSpec>& PageTable::Tabs(int set) const {
  static const std::vector<TabSpec> none;
  const int i = SetIndex(set);
  return i < 0 ? none : tabs_[static_cast<std::size_t>(i)];
}

void PageTable::Add(PageFactory make, std::vector<PageSlot> places) {
  if (make) pages_.push_back({std::move(make), std::move(places)});
}

}  // namespace palomer::config
