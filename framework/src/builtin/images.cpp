// image.*: RGBA images held as resources, decoded with gdk-pixbuf.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "builtin/call_args.hpp"
#include "builtin/granted.hpp"
#include "builtin/registry.hpp"
#include "builtin/resources.hpp"

namespace fw::detail {
namespace {

// Both ways of filling an image keep rgba.size() equal to width * height * 4. The fields are set
// before the image becomes a resource, and the commands here only read them afterwards.
struct Image : Resource {
  std::uint64_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows from the top, 4 bytes a pixel
};

std::string error_text(const GError* error) { return error ? error->message : "unknown error"; }

// Copies the pixels into a tightly packed buffer, so the result does not depend on the pixbuf's
// lifetime. Other colour spaces and sample sizes are refused because the copy below assumes one
// byte per channel.
Result<std::shared_ptr<Image>> image_of(GdkPixbuf* pixbuf) {
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return fail("the image is not 8-bit RGB");
  // Both branches yield a reference this function owns, which g_autoptr releases; the extra
  // g_object_ref keeps the caller's own reference intact. FALSE means that no colour is made
  // transparent, so images without alpha become fully opaque.
  g_autoptr(GdkPixbuf) with_alpha = gdk_pixbuf_get_has_alpha(pixbuf)
                                        ? GDK_PIXBUF(g_object_ref(pixbuf))
                                        : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  if (!with_alpha || gdk_pixbuf_get_n_channels(with_alpha) != 4) return fail("the image has no RGBA form");
  auto image = std::make_shared<Image>();
  image->width = static_cast<std::uint64_t>(gdk_pixbuf_get_width(with_alpha));
  image->height = static_cast<std::uint64_t>(gdk_pixbuf_get_height(with_alpha));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(with_alpha));
  // The bytes of real pixels in a row, while `stride` is the distance between row starts. With
  // width 3 and a stride of 16, row 1 starts at byte 16 and 12 bytes are copied.
  const auto row = static_cast<std::size_t>(image->width) * 4;
  const guint8* pixels = gdk_pixbuf_read_pixels(with_alpha);
  image->rgba.reserve(row * image->height);
  // Rows may be padded; the last one need not be.
  for (std::size_t y = 0; y < image->height; ++y)
    image->rgba.insert(image->rgba.end(), pixels + y * stride, pixels + y * stride + row);
  return image;
}

Result<std::shared_ptr<Image>> decode(std::span<const std::uint8_t> bytes) {
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new();
  g_autoptr(GError) error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // A loader must be closed even after a failed write.
  g_autoptr(GError) close_error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader, &close_error);
  // The write error is reported first, as a failed close may be only its consequence. A close can
  // also fail alone, for example when the data ends too early.
  if (!written) return fail("the bytes are not an image this shell can read: " + error_text(error));
  if (!closed) return fail("the bytes are not an image this shell can read: " + error_text(close_error));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);  // owned by the loader
  if (!pixbuf) return fail("the bytes are not an image this shell can read");
  // The pixels are copied here, before the loader and its pixbuf are released on return.
  return image_of(pixbuf);
}

Result<std::shared_ptr<Image>> load(const std::string& path) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) return fail("cannot read an image from `" + path + "`: " + error_text(error));
  return image_of(pixbuf);
}

// Shared end of the three creating commands: the page gets the resource id, which it sends back as
// `rid`, or an error prefixed with the command name.
void answer_with_resource(const CommandCall& call, Result<std::shared_ptr<Image>> image) {
  if (!image) return call.reject(command_error(call, image.error()));
  call.resolve(resources_of(call.app()).add(std::move(*image)));
}

void new_image(CommandCall call) {
  auto rgba = required_byte_list(call, "rgba");
  if (!rgba) return call.reject(rgba.error());
  auto width = required_u64(call, "width");
  if (!width) return call.reject(width.error());
  auto height = required_u64(call, "height");
  if (!height) return call.reject(height.error());
  // Divided rather than multiplied, so no size can overflow.
  const auto pixels = rgba->size() / 4;
  // The zero tests come first because they guard the divisions. For 2x3, 24 bytes make 6 pixels: 6
  // % 2 is 0 and 6 / 2 is 3, so the size fits. With 28 bytes, 7 % 2 leaves 1 and the call is
  // refused.
  if (*width == 0 || *height == 0 || rgba->size() % 4 || pixels % *width || pixels / *width != *height)
    return call.reject(command_error(call, "rgba holds " + std::to_string(rgba->size()) + " bytes, not 4 for each of " +
                                               std::to_string(*width) + "x" + std::to_string(*height) + " pixels"));
  auto image = std::make_shared<Image>();
  image->width = *width;
  image->height = *height;
  image->rgba = std::move(*rgba);
  answer_with_resource(call, std::move(image));
}

// Decoding can take a while, so it runs off the GUI thread.
void from_bytes(CommandCall call) {
  std::vector<std::uint8_t> bytes;
  // Bytes may arrive as a raw body or as a JSON array under `bytes`. The raw form must be tested
  // first, because required_byte_list refuses raw payloads.
  if (const auto* raw = std::get_if<std::vector<std::uint8_t>>(&call.payload())) {
    bytes = *raw;
  } else {
    auto list = required_byte_list(call, "bytes");
    if (!list) return call.reject(list.error());
    bytes = std::move(*list);
  }
  // The task holds its own copy of the call and the bytes, so it can answer after this handler has
  // returned. Bad arguments were already rejected without starting a task.
  call.app().runtime().spawn([call, bytes = std::move(bytes)] { answer_with_resource(call, decode(bytes)); });
}

void from_path(CommandCall call) {
  auto path = call.required_string("path");
  if (!path) return call.reject(path.error());
  call.app().runtime().spawn([call, path = std::move(*path)] { answer_with_resource(call, load(path)); });
}

template <class F>
BuiltinCommand with_image(F answer) {
  // Wraps a reader of an image in the shared `rid` lookup, so `answer` runs only with an existing
  // image. An id that yields no image is refused with the same text for each command.
  return [answer](CommandCall call) {
    auto id = required_u64(call, "rid");
    if (!id) return call.reject(id.error());
    auto image = resources_of(call.app()).get<Image>(*id);
    if (!image) return call.reject(command_error(call, "resource id " + std::to_string(*id) + " is not an open image"));
    call.resolve(answer(*image));
  };
}

}  // namespace

void register_image_builtins() {
  register_builtin("image.new", new_image);
  register_builtin("image.from_bytes", from_bytes);
  register_builtin("image.from_path", from_path);
  // The bytes become a JSON array of numbers, the form image.new accepts: a 2x1 image gives 8 of
  // them.
  register_builtin("image.rgba", with_image([](const Image& image) { return Json(image.rgba); }));
  register_builtin("image.size", with_image([](const Image& image) {
                     return Json{{"width", image.width}, {"height", image.height}};
                   }));
}

}  // namespace fw::detail
