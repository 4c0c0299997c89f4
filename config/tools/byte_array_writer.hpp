#pragma once
// Shared by the build-time generators: writes bytes as a C++ array definition.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <span>
#include <string>

namespace selvo::gen {

// OUTPUT gets `selvo::generated::SYMBOL` (the bytes) and `SYMBOL_size`.
inline bool write_byte_array(const std::string& output, const std::string& symbol,
                             std::span<const std::uint8_t> bytes, const std::string& source) {
  const std::string tmp = output + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << "// Generated from " << source << "; do not edit.\n"
        << "#include <cstddef>\n#include <cstdint>\n\n"
        << "namespace selvo::generated {\n"
        << "extern const std::uint8_t " << symbol << "[];\n"
        << "extern const std::size_t " << symbol << "_size;\n"
        << "const std::uint8_t " << symbol << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i % 16 == 0) out << "\n   ";
      out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "\n};\n"
        << "const std::size_t " << symbol << "_size = " << bytes.size() << ";\n"
        << "}  // namespace selvo::generated\n";
    if (!out) {
      std::cerr << tmp << ": cannot write\n";
      return false;
    }
  }
  if (std::rename(tmp.c_str(), output.c_str()) != 0) {
    std::cerr << output << ": cannot replace\n";
    return false;
  }
  return true;
}

}  // namespace selvo::gen
