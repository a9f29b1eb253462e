/*
 * Copies pixels between numpy arrays and surfaces in both directions, without the GIL. Reading and
 * writing do their Python work first (conversion, checks, allocation), then give raw pointers to
 * CopyInBands, whose bands cover separate rows and so need no lock. Reading takes its surface from
 * the pool; writing fills an array from NewPixelArray, whose memory returns to the pool when the
 * array is freed. GreyArrayOf copies nothing and pairs the held array with a plane over its bytes.
 */
#include "pixels.h"

#include <atomic>
#include <cstddef>
#include <span>
#include <string>

#include "picture/picture_file.h"
#include "picture/rgb_samples.h"
#include "surface/rgba_pixels.h"
#include "surface/row_bands.h"
#include "surface_pool.h"

namespace py = pybind11;

namespace tramelle::python {
namespace {

// A view of an array's bytes by strides, read without the GIL while the
// array is held.
struct ByteView {
  const std::uint8_t* data;
  // Strides are signed byte counts: in a vertically flipped array, row_stride is negative and data
  // points at the row that is last in memory.
  py::ssize_t row_stride;
  py::ssize_t column_stride;
  py::ssize_t channel_stride;

  std::uint8_t At(int y, int x, int c) const {
    return data[y * row_stride + x * column_stride + c * channel_stride];
  }
};

// Rows first_row..end_row-1.
void ReadRows(const ByteView& view, int channels, Alpha mode, Surface& picture,
              std::vector<std::uint8_t>& alpha, int first_row, int end_row) {
  const int width = picture.width();
  // RgbToWords takes a row as one run of bytes, so the pixels must lie 3 apart with adjacent
  // channels. Taking every second column of an RGB array makes column_stride 6, which goes pixel
  // by pixel below.
  const bool packed_rgb = channels == 3 && view.column_stride == 3 && view.channel_stride == 1;
  for (int y = first_row; y < end_row; ++y) {
    std::span<ColourWord> row = picture.Row(y);
    if (packed_rgb) {
      RgbToWords(view.data + y * view.row_stride, row.data(), row.size());
      continue;
    }
    if (channels == 1 && view.column_stride == 1) {
      const std::uint8_t* grey = view.data + y * view.row_stride;
      // The product repeats the byte in all three channels: 0x80 * 0x010101 = 0x808080.
      for (int x = 0; x < width; ++x) row[x] = ColourWord{grey[x]} * 0x010101u;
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
      // Bands share no rows, hence no alpha bytes. The vector must have its full size before they
      // start, as nothing here grows it.
      alpha[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(a);
      // At 255 no white shows through, so the blend is skipped; kKeepColours skips it for every
      // alpha, even 0.
      row[x] = a == 255 || mode == Alpha::kKeepColours ? PackColour(red, green, blue)
                                                       : OverWhite(red, green, blue, a);
    }
  }
}

// The red bytes of `pixels`; whether every pixel's channels are equal.
bool WriteGreyBytes(std::span<const ColourWord> pixels, std::uint8_t* out) {
  ColourWord colour = 0;  // the bits some pixel's green or blue differ from its red in
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const ColourWord p = pixels[i];
    out[i] = static_cast<std::uint8_t>(p);
    // Compares p with its red repeated in all three channels, ignoring the top byte. For 0x405040
    // that is 0x404040, and the difference 0x001000 stays in `colour`; a grey pixel adds 0.
    colour |= (p ^ (p & 0xFFu) * 0x010101u) & 0xFFFFFFu;
  }
  return colour == 0;
}

void WriteBytes(std::span<const ColourWord> pixels, int channels,
                std::span<const std::uint8_t> alpha, std::uint8_t* out) {
  if (channels == 1) {
    // The verdict is dropped here, so a surface with colour would silently give its red channel.
    WriteGreyBytes(pixels, out);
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

// A fresh picture's memory is first touched by these copies, and the
// kernel's providing it costs more than the copying: on threads, both go in
// parallel.
template <typename CopyRows>
void CopyInBands(const Surface& picture, const CopyRows& copy_rows) {
  detail::RenderInBands(picture.height(),
                        detail::BandCount(picture.pixel_count(), picture.height(), kAutoThreads),
                        copy_rows);
}

}  // namespace

PixelArray ReadPixelArray(const py::handle& object, const char* name, Alpha mode) {
  // Held until the return, so the bytes `view` points to outlive the copying done without the GIL.
  const py::array array = NumpyAsArray()(object);
  const py::dtype dtype = array.dtype();
  if (dtype.kind() != 'u' || dtype.itemsize() != 1) {
    throw py::type_error(std::string(name) + " must be a uint8 array, not " +
                         dtype.attr("name").cast<std::string>() +
                         " (convert it explicitly, e.g. with numpy.clip and astype)");
  }
  const py::ssize_t ndim = array.ndim();
  // H x W x 1 also counts as grey. The 0 for other numbers of dimensions fails the check below,
  // which also ensures that shape(0) and shape(1) exist further down.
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
  // Must come before height and width are narrowed to int.
  if (Status size = CheckPictureSize(width, height, {}); !size.ok())
    throw py::value_error(std::string(name) + ": " + size.english());

  PixelArray result;
  result.channels = channels;
  // A 2-D array has no third stride to ask for, and grey is read with c = 0 alone, so 0 serves.
  const ByteView view{static_cast<const std::uint8_t*>(array.data()), array.strides(0),
                      array.strides(1), channels == 1 ? 0 : array.strides(2)};
  {
    py::gil_scoped_release unlocked;
    // The surface may still hold an earlier call's pixels; ReadRows overwrites every one, so
    // nothing is cleared.
    result.picture = TakeSurface(static_cast<int>(width), static_cast<int>(height));
    if (channels == 4) result.alpha.resize(result.picture.pixel_count());
    CopyInBands(result.picture, [&](int first_row, int end_row) {
      ReadRows(view, channels, mode, result.picture, result.alpha, first_row, end_row);
    });
  }
  return result;
}

py::array_t<std::uint8_t> NewPixelArray(std::vector<py::ssize_t> shape) {
  std::size_t size = 1;
  for (const py::ssize_t extent : shape) size *= static_cast<std::size_t>(extent);
  // On the heap, because it must outlive this call and a capsule carries one pointer. When the
  // array lets go of its base, the capsule's function moves the bytes to the pool, and delete
  // frees just the emptied ByteBuffer.
  auto* held = new ByteBuffer(TakeBuffer(size));
  const py::capsule owner(held, [](void* pointer) {
    auto* buffer = static_cast<ByteBuffer*>(pointer);
    KeepBuffer(std::move(*buffer));
    delete buffer;
  });
  // With `owner` as its base the array uses this memory in place; without a base, pybind11 would
  // copy it.
  return py::array_t<std::uint8_t>(std::move(shape), held->bytes.get(), owner);
}

std::optional<GreyArray> GreyArrayOf(const py::handle& object) {
  py::array array = NumpyAsArray()(object);
  const py::dtype dtype = array.dtype();
  if (dtype.kind() != 'u' || dtype.itemsize() != 1 || array.ndim() != 2) return std::nullopt;
  const py::ssize_t height = array.shape(0);
  const py::ssize_t width = array.shape(1);
  // Turns away stepped columns, and also flipped rows (a negative stride) and a broadcast row
  // (stride 0).
  if (array.strides(1) != 1 || array.strides(0) < width) return std::nullopt;
  if (!CheckPictureSize(width, height, {}).ok()) return std::nullopt;
  const GreyPlane plane(static_cast<const std::uint8_t*>(array.data()), array.strides(0),
                        static_cast<int>(width), static_cast<int>(height));
  // Moving the array passes on the reference and leaves the bytes where they are, so the plane
  // stays valid while the array is held.
  return GreyArray{std::move(array), plane};
}

py::array_t<std::uint8_t> WriteGreyPixelArray(const Surface& picture,
                                              const std::string& colour_message) {
  py::array_t<std::uint8_t> result = NewPixelArray({picture.height(), picture.width()});
  std::uint8_t* out = result.mutable_data();
  // Bands change it only from true to false, so the order of their stores does not matter.
  std::atomic<bool> grey{true};
  {
    py::gil_scoped_release unlocked;
    const auto width = static_cast<std::size_t>(picture.width());
    CopyInBands(picture, [&](int first_row, int end_row) {
      const auto first = static_cast<std::size_t>(first_row) * width;
      const auto count = static_cast<std::size_t>(end_row - first_row) * width;
      if (!WriteGreyBytes(picture.Pixels().subspan(first, count), out + first)) {
        grey.store(false, std::memory_order_relaxed);
      }
    });
  }
  // Thrown once the GIL is held again, since unwinding releases `result`, a Python object.
  if (!grey.load(std::memory_order_relaxed)) throw py::value_error(colour_message);
  return result;
}

py::array_t<std::uint8_t> WritePixelArray(const Surface& picture, int channels,
                                          const std::vector<std::uint8_t>& alpha) {
  const py::ssize_t height = picture.height();
  const py::ssize_t width = picture.width();
  py::array_t<std::uint8_t> result =
      channels == 1 ? NewPixelArray({height, width}) : NewPixelArray({height, width, channels});
  std::uint8_t* out = result.mutable_data();
  {
    py::gil_scoped_release unlocked;
    const auto width = static_cast<std::size_t>(picture.width());
    const auto bytes_per_row = width * static_cast<std::size_t>(channels);
    CopyInBands(picture, [&](int first_row, int end_row) {
      const auto first = static_cast<std::size_t>(first_row);
      const auto rows = static_cast<std::size_t>(end_row - first_row);
      // Cut only for four channels: otherwise alpha may be empty, and a subspan past its end is
      // undefined.
      const std::span<const std::uint8_t> band_alpha =
          channels == 4 ? std::span<const std::uint8_t>(alpha).subspan(first * width, rows * width)
                        : std::span<const std::uint8_t>();
      // Pixel and byte offsets differ: at width 100 with 3 channels, a band from row 10 starts at
      // pixel 1000 and byte 3000.
      WriteBytes(picture.Pixels().subspan(first * width, rows * width), channels, band_alpha,
                 out + first * bytes_per_row);
    });
  }
  return result;
}

py::handle NumpyAsArray() {
  // release() gives up ownership, so no destructor drops the reference at exit, when the
  // interpreter may be gone. If the import throws, the static stays unset and the next call tries
  // again.
  static const py::handle asarray =
      py::object(py::module_::import("numpy").attr("asarray")).release();
  return asarray;
}

py::handle NumpyBoolType() {
  static const py::handle bool_type =
      py::object(py::module_::import("numpy").attr("bool_")).release();
  return bool_type;
}

}  // namespace tramelle::python
