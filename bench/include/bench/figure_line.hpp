#pragma once
// One result line shared by the benchmarks: what was measured, the shell's
// figure and its floor measured in the same run (each the median of n runs,
// with the lowest and highest in brackets), shell / floor of the medians,
// and n.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A number with its unit, e.g. "412.3 ms".
inline std::string with_unit(double value, const char* unit, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
  return text;
}

// "412.3 ms [401.0-430.9]": median, then lowest and highest.
inline std::string spread(const std::vector<double>& values, const char* unit, int decimals = 1) {
  if (values.empty()) return "-";
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  char text[128];
  std::snprintf(text, sizeof text, "%.*f %s [%.*f-%.*f]", decimals, median(values), unit, decimals, *low, decimals,
                *high);
  return text;
}

inline void print_figure_line(const std::string& what, const std::vector<double>& shell,
                              const std::vector<double>& floor, const char* unit, int decimals = 1) {
  const double floor_median = median(floor);
  const double ratio = floor_median > 0 ? median(shell) / floor_median : 0;
  std::printf("%-44s shell %-30s floor %-30s ratio %.2f  n=%zu\n", what.c_str(),
              spread(shell, unit, decimals).c_str(), spread(floor, unit, decimals).c_str(), ratio,
              std::min(shell.size(), floor.size()));
  std::fflush(stdout);
}

}  // namespace bench
