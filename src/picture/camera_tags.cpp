/*
 * Turns raw EXIF bytes into one orientation number and raw ICC bytes into one printable profile
 * name. The two functions share no state and can be called in any order. Neither reports an error:
 * unreadable input gives a fallback value.
 */
#include "picture/camera_tags.h"

#include <lcms2.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "picture/orientation.h"

namespace tramelle::detail {
namespace {

constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};

// libexif's data, freed on every path.
class ExifHandle {
 public:
  ExifHandle() : data_(exif_data_new()) {}
  ~ExifHandle() {
    if (data_ != nullptr) exif_data_unref(data_);
  }
  // A copy would release the same data a second time.
  ExifHandle(const ExifHandle&) = delete;
  ExifHandle& operator=(const ExifHandle&) = delete;
  ExifData* get() const { return data_; }

 private:
  ExifData* data_;
};

bool ContainsSrgb(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("srgb") != std::string::npos;
}

}  // namespace

int ExifOrientation(std::span<const std::uint8_t> exif, bool tiff_only) {
  // Declared outside the branch because `exif` may be made to view it, and is read until the parse
  // below.
  std::vector<std::uint8_t> with_header;
  if (tiff_only) {
    with_header.assign(kExifHeader.begin(), kExifHeader.end());
    with_header.insert(with_header.end(), exif.begin(), exif.end());
    exif = with_header;
  }
  // The size is tested first, so the comparison stays inside a short span. At least 14 bytes must
  // be there: the 6 of the prefix and a TIFF header of 8.
  if (exif.size() < kExifHeader.size() + 8 ||
      !std::equal(kExifHeader.begin(), kExifHeader.end(), exif.begin())) {
    return 1;
  }
  const ExifHandle handle;
  ExifData* data = handle.get();
  if (data == nullptr) return 1;
  // Only the tag is wanted: nothing is to be repaired or interpreted.
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_option(data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_load_data(data, exif.data(), static_cast<unsigned int>(exif.size()));
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  // exif_get_short takes two bytes on faith, so type and size are settled before it.
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
      entry->data == nullptr || entry->size < 2) {
    return 1;
  }
  // The bytes 0, 6 mean 6 in big-endian data but 1536 in little-endian.
  return KnownOrientation(exif_get_short(entry->data, exif_data_get_byte_order(data)));
}

std::string NonSrgbProfileName(std::span<const std::uint8_t> icc) {
  cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  if (profile == nullptr) return "unnamed";
  std::array<char, 256> text{};
  const cmsUInt32Number got =
      cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text.data(), text.size());
  cmsCloseProfile(profile);
  std::string name = got > 0 ? std::string(text.data()) : std::string();
  // Only what can be shown on one line.
  std::erase_if(name, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  // Tested before the sRGB check, so that an empty result can only mean sRGB. A description of
  // control characters alone also ends here.
  if (name.empty()) return "unnamed";
  // Any name containing the letters counts, so "sRGB IEC61966-2.1" gives an empty string.
  return ContainsSrgb(name) ? std::string() : name;
}

}  // namespace tramelle::detail
