#include "models_by_count.h"

namespace dvrsim {
namespace {

// Model numbers 0x9610, 0x9602, 0x9603 and 0x9614 in decimal.
constexpr ModelOfCount kModels[] = {
    {1, 150, 16, 0x01000207, 0x05019610, "38416"},
    {4, 150, 2, 0x01000207, 0x02079602, "38402"},
    {8, 150, 3, 0x01000207, 0x02079603, "38403"},
    {16, 150, 20, 0x01000207, 0x02079614, "38420"},
};

}  // namespace

std::span<const ModelOfCount> ModelsByCount() { return kModels; }

const ModelOfCount* ModelOfChannels(int channels) {
  for (const ModelOfCount& m : kModels)
    if (m.channels == channels) return &m;
  return nullptr;
}

}  // namespace dvrsim
