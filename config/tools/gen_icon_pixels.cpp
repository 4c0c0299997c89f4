// Build-time generator: decodes a PNG into tightly packed RGBA rows, top row
// first, as a C++ array.
//   selvo_icon_gen INPUT OUTPUT SYMBOL WIDTH HEIGHT
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <vector>

#include "byte_array_writer.hpp"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: selvo_icon_gen INPUT OUTPUT SYMBOL WIDTH HEIGHT\n";
    return 2;
  }
  const int want_width = std::stoi(argv[4]), want_height = std::stoi(argv[5]);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) loaded = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!loaded) {
    std::cerr << argv[1] << ": " << error->message << "\n";
    return 1;
  }
  if (gdk_pixbuf_get_width(loaded) != want_width || gdk_pixbuf_get_height(loaded) != want_height) {
    std::cerr << argv[1] << ": expected " << want_width << "x" << want_height << "\n";
    return 1;
  }
  // An opaque PNG decodes without alpha; give it an opaque alpha channel.
  g_autoptr(GdkPixbuf) rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  if (gdk_pixbuf_get_bits_per_sample(rgba) != 8 || gdk_pixbuf_get_n_channels(rgba) != 4) {
    std::cerr << argv[1] << ": not 8-bit RGBA\n";
    return 1;
  }
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  std::vector<std::uint8_t> packed;
  packed.reserve(static_cast<std::size_t>(want_width) * want_height * 4);
  for (int y = 0; y < want_height; ++y) {
    const guint8* row = pixels + static_cast<std::size_t>(y) * stride;
    packed.insert(packed.end(), row, row + want_width * 4);
  }
  return selvo::gen::write_byte_array(argv[2], argv[3], packed, argv[1]) ? 0 : 1;
}
