#include "pixels.h"

#include <cstddef>
#include <string>

#include "picture/picture_file.h"
#include "picture/rgb_samples.h"
#include "surface/rgba_pixels.h"

namespace py = pybind11;

namespace tramelle::python {
namespace {

// A view of an array's bytes by strides, read without the GIL while the
// array is held.
struct ByteView {
  const std::uint8_t* data;
  py::ssize_t row_stride;
  py::ssize_t column_stride;
  py::ssize_t channel_stride;

  std::uint8_t At(int y, int x, int c) const {
    return data[y * row_stride + x * column_stride + c * channel_stride];
  }
};

void ReadRows(const ByteView& view, int channels, Alpha mode, Surface& picture,
              std::vector<std::uint8_t>& alpha) {
  const int width = picture.width();
  const bool packed_rgb = channels == 3 && view.column_stride == 3 && view.channel_stride == 1;
  for (int y = 0; y < picture.height(); ++y) {
    std::span<ColourWord> row = picture.Row(y);
    if (packed_rgb) {
      RgbToWords(view.data + y * view.row_stride, row.data(), row.size());
      continue;
    }
    if (channels == 1) {
      for (int x = 0; x < width; ++x) {
        const int v = view.At(y, x, 0);
        row[x] = PackColour(v, v, v);
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const int red = view.At(y, x, 0);
      const int green = view.At(y, x, 1);
      const int blue = view.At(y, x, 2);
      if (channels == 3) {
        row[x] = PackColour(red, green, blue);
        continue;
      }
      const int a = view.At(y, x, 3);
      alpha[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(a);
      row[x] = a == 255 || mode == Alpha::kKeepColours ? PackColour(red, green, blue)
                                                       : OverWhite(red, green, blue, a);
    }
  }
}

void WriteBytes(std::span<const ColourWord> pixels, int channels,
                const std::vector<std::uint8_t>& alpha, std::uint8_t* out) {
  if (channels == 1) {
    for (std::size_t i = 0; i < pixels.size(); ++i) out[i] = static_cast<std::uint8_t>(pixels[i]);
    return;
  }
  if (channels == 3) {
    WordsToRgb(pixels.data(), out, pixels.size());
    return;
  }
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const ColourWord p = pixels[i];
    out[0] = static_cast<std::uint8_t>(p);
    out[1] = static_cast<std::uint8_t>(p >> 8);
    out[2] = static_cast<std::uint8_t>(p >> 16);
    if (channels == 4) out[3] = alpha[i];
    out += channels;
  }
}

}  // namespace

PixelArray ReadPixelArray(const py::handle& object, const char* name, Alpha mode) {
  const py::array array = NumpyAsArray()(object);
  const py::dtype dtype = array.dtype();
  if (dtype.kind() != 'u' || dtype.itemsize() != 1) {
    throw py::type_error(std::string(name) + " must be a uint8 array, not " +
                         dtype.attr("name").cast<std::string>() +
                         " (convert it explicitly, e.g. with numpy.clip and astype)");
  }
  const py::ssize_t ndim = array.ndim();
  const int channels = ndim == 2 ? 1 : ndim == 3 ? static_cast<int>(array.shape(2)) : 0;
  if (channels != 1 && channels != 3 && channels != 4) {
    std::string shape;
    for (py::ssize_t i = 0; i < ndim; ++i) {
      if (i > 0) shape += 'x';
      shape += std::to_string(array.shape(i));
    }
    throw py::value_error(std::string(name) +
                          " must be H x W (grey), H x W x 3 (RGB) or H x W x 4 (RGBA), not " +
                          (ndim == 0 ? std::string("a scalar") : shape));
  }
  const py::ssize_t height = array.shape(0);
  const py::ssize_t width = array.shape(1);
  if (Status size = CheckPictureSize(width, height, {}); !size.ok())
    throw py::value_error(std::string(name) + ": " + size.english());

  PixelArray result;
  result.channels = channels;
  const ByteView view{static_cast<const std::uint8_t*>(array.data()), array.strides(0),
                      array.strides(1), channels == 1 ? 0 : array.strides(2)};
  {
    py::gil_scoped_release unlocked;
    result.picture = Surface::Uninitialized(static_cast<int>(width), static_cast<int>(height));
    if (channels == 4) result.alpha.resize(result.picture.pixel_count());
    ReadRows(view, channels, mode, result.picture, result.alpha);
  }
  return result;
}

py::array_t<std::uint8_t> WritePixelArray(const Surface& picture, int channels,
                                          const std::vector<std::uint8_t>& alpha) {
  const py::ssize_t height = picture.height();
  const py::ssize_t width = picture.width();
  py::array_t<std::uint8_t> result =
      channels == 1 ? py::array_t<std::uint8_t>({height, width})
                    : py::array_t<std::uint8_t>({height, width, py::ssize_t{channels}});
  std::uint8_t* out = result.mutable_data();
  {
    py::gil_scoped_release unlocked;
    WriteBytes(picture.Pixels(), channels, alpha, out);
  }
  return result;
}

py::handle NumpyAsArray() {
  static const py::handle asarray =
      py::object(py::module_::import("numpy").attr("asarray")).release();
  return asarray;
}

py::handle NumpyBoolType() {
  static const py::handle bool_type =
      py::object(py::module_::import("numpy").attr("bool_")).release();
  return bool_type;
}

bool IsGrey(const Surface& picture) {
  for (const ColourWord p : picture.Pixels()) {
    if (RedOf(p) != GreenOf(p) || RedOf(p) != BlueOf(p)) return false;
  }
  return true;
}

}  // namespace tramelle::python
