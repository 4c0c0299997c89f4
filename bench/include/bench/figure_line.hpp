#pragma once
// One result line shared by the benchmarks: what was measured, the shell's
// figure, the floor measured in the same run, and shell / floor.
#include <cstdio>
#include <string>

namespace bench {

inline void print_figure_line(const std::string& what, const std::string& shell, const std::string& floor,
                              double shell_value, double floor_value) {
  const double ratio = floor_value > 0 ? shell_value / floor_value : 0;
  std::printf("%-38s shell %-24s floor %-24s ratio %.2f\n", what.c_str(), shell.c_str(), floor.c_str(), ratio);
  std::fflush(stdout);
}

// A number with its unit, e.g. "412.3 ms".
inline std::string with_unit(double value, const char* unit, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
  return text;
}

}  // namespace bench
