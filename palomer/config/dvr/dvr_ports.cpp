/*
 * Checks the ports a page wants to write, range before collisions, and turns the outcome into a
 * message key.
 */
#include "config/dvr/dvr_ports.h"

#include <vector>

namespace palomer::config {

DvrPortCheck CheckDvrPorts(std::initializer_list<int> written, std::initializer_list<int> others) {
  for (int p : written)
    if (!IsDvrPort(p)) return DvrPortCheck::kOutOfRange;
  const std::vector<int> w(written);
  // Each written pair is compared once: {80, 9000, 80} conflicts at i 0 and j 2.
  for (std::size_t i = 0; i < w.size(); ++i) {
    for (std::size_t j = i + 1; j < w.size(); ++j)
      if (w[i] == w[j]) return DvrPortCheck::kConflict;
    for (int o : others)
      if (o != 0 && o == w[i]) return DvrPortCheck::kConflict;
  }
  return DvrPortCheck::kFine;
}

const char* DvrPortCheckKey(DvrPortCheck check) {
  switch (check) {
    case DvrPortCheck::kOutOfRange: return "IDS_INVALIDPARA";
    case DvrPortCheck::kConflict: return "IDS_MSGPORTCONFLICT";
    default: return "";
  }
}

}  // namespace palomer::config
