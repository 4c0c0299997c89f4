# Joins the speech bridge and the scope guard into one text, puts in the
# maker's domain as a JavaScript string literal, and writes the text twice:
# as a .js file and as C++ source holding it in a raw string literal.
#   cmake -DBRIDGE_JS= -DGUARD_JS= -DMAKER_DOMAIN= -DOUT_JS= -DOUT_CPP= -P embed_scripts.cmake
file(READ ${BRIDGE_JS} bridge)
file(READ ${GUARD_JS} guard)
set(text "${bridge}${guard}")

# JSON quoting; a domain has no business holding other control characters.
foreach(code RANGE 1 31)
  string(ASCII ${code} control)
  if(NOT code EQUAL 9 AND NOT code EQUAL 10 AND NOT code EQUAL 13)
    string(FIND "${MAKER_DOMAIN}" "${control}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "SELVO_MAKER_DOMAIN holds a control character")
    endif()
  endif()
endforeach()
string(REPLACE "\\" "\\\\" quoted "${MAKER_DOMAIN}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "\n" "\\n" quoted "${quoted}")
string(REPLACE "\r" "\\r" quoted "${quoted}")
string(REPLACE "\t" "\\t" quoted "${quoted}")
set(quoted "\"${quoted}\"")

set(placeholder "\"@SELVO_MAKER_DOMAIN@\"")
string(FIND "${text}" "${placeholder}" first)
string(FIND "${text}" "${placeholder}" last REVERSE)
if(first EQUAL -1 OR NOT first EQUAL last)
  message(FATAL_ERROR "${BRIDGE_JS}: expected the maker-domain placeholder exactly once")
endif()
string(REPLACE "${placeholder}" "${quoted}" text "${text}")

set(delimiter "selvo_js")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "page scripts contain the raw-string delimiter )${delimiter}\"")
endif()

file(WRITE ${OUT_JS} "${text}")
file(WRITE ${OUT_CPP}
  "// Generated from scripts/speech-bridge.js and scripts/scope-guard.js; edit those.\n"
  "#include \"selvo/bridge_script.hpp\"\n"
  "\n"
  "namespace selvo {\n"
  "namespace {\n"
  "constexpr char kBridgeScript[] = R\"${delimiter}(${text})${delimiter}\";\n"
  "}  // namespace\n"
  "\n"
  "std::string_view bridge_script() { return {kBridgeScript, sizeof kBridgeScript - 1}; }\n"
  "\n"
  "}  // namespace selvo\n")
