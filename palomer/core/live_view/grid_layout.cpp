#include "core/live_view/grid_layout.h"

namespace palomer {

QRect VideoArea(int w, int h, bool full_screen) {
  if (full_screen) return QRect(0, 0, w, h);
  return QRect(7, 59, w - 204, h - 180);
}

int NormalizedWindowCount(int count) {
  switch (count) {
    case 1: case 4: case 6: case 9: case 13: case 16: case 36: return count;
    default: return 64;
  }
}

int FirstWindowOfLayout(int count, int first) { return NormalizedWindowCount(count) == 64 ? 0 : first; }

std::vector<QRect> PlaceGrid(int count, int first, const QRect& area) {
  count = NormalizedWindowCount(count);
  first = FirstWindowOfLayout(count, first);
  const int x0 = area.x(), y0 = area.y(), a = area.width(), b = area.height();
  std::vector<QRect> cells;
  // A regular n x n grid whose last column and row take the remainders.
  auto square = [&](int n, bool remainder) {
    const int c = a / n, d = b / n;
    for (int i = 0; i < n * n; ++i) {
      const int col = i % n, row = i / n;
      const int width = c + (remainder && col == n - 1 ? a % n : 0);
      const int height = d + (remainder && row == n - 1 ? b % n : 0);
      cells.emplace_back(x0 + col * c, y0 + row * d, width, height);
    }
  };
  switch (count) {
    case 1: cells.emplace_back(x0, y0, a, b); break;
    case 4: square(2, false); break;
    case 6: {
      const int c = a / 3, d = b / 3, lc = c + a % 3, ld = d + b % 3;
      cells.emplace_back(x0, y0, 2 * c, 2 * d);
      cells.emplace_back(x0 + 2 * c, y0, lc, d);
      cells.emplace_back(x0 + 2 * c, y0 + d, lc, d);
      for (int col = 0; col < 3; ++col) cells.emplace_back(x0 + col * c, y0 + 2 * d, col == 2 ? lc : c, ld);
      break;
    }
    case 13: {
      const int c = a / 4, d = b / 4, lc = c + a % 4, ld = d + b % 4;
      cells.emplace_back(x0, y0, 2 * c, 2 * d);
      for (int i = 0; i < 4; ++i) {
        const int col = 2 + i % 2, row = i / 2;
        cells.emplace_back(x0 + col * c, y0 + row * d, col == 3 ? lc : c, d);
      }
      for (int row = 2; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
          cells.emplace_back(x0 + col * c, y0 + row * d, col == 3 ? lc : c, row == 3 ? ld : d);
      break;
    }
    case 9: square(3, true); break;
    case 16: square(4, true); break;
    case 36: square(6, true); break;
    default: square(8, true); break;
  }
  if (first + static_cast<int>(cells.size()) > kGridWindows) cells.resize(static_cast<std::size_t>(kGridWindows - first));
  return cells;
}

int FirstWindowAfterLayoutButton(int count, int shown, int first, int current) {
  const bool again = shown == count;
  switch (count) {
    case 1: return again ? (first + 1) % kGridWindows : current;
    case 4:
      if (!again) return current / 4 * 4;
      return first / 4 == 15 ? 0 : first / 4 * 4 + 4;
    case 9:
      if (!again) return current == 63 ? 55 : current / 9 * 9;
      if (first == 55) return 0;
      if (first == 54) return 55;
      return first + 9;
    case 16: return again ? (first + 16) % kGridWindows : current / 16 * 16;
    case 36:
      if (!again) return 0;
      return first == 28 ? 0 : 28;
    default: return again ? -1 : 0;
  }
}

}  // namespace palomer
