#pragma once
// The shell's own page script: the speech bridge followed by the launcher
// scope guard, in one text. Windows append it to their own global assignments
// (__QV_PANEL_URL and friends) and run the whole text at document start in the
// top frame only.
#include <string_view>

namespace selvo {

std::string_view bridge_script();

}  // namespace selvo
