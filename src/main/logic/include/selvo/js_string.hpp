#pragma once
#include <string>
#include <string_view>

namespace selvo {

// `text` (UTF-8) as a JavaScript double-quoted string literal. NUL, tab, CR,
// LF, backslash and double quote get their short escapes; combining marks
// (Grapheme_Extend) and controls, format, surrogate, private-use, unassigned,
// line/paragraph separators and every space separator but ' ' become \u{hex},
// so nothing invisible or line-breaking reaches the script source. Everything
// else, the single quote included, is copied. Bytes that are not UTF-8 are
// written as \u{fffd}.
std::string js_string_literal(std::string_view text);

}  // namespace selvo
