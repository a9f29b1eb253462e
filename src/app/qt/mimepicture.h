// The picture that pasted or dropped data holds, read by the picture
// library as Open reads a file: the same formats, limits and reasons.
#pragma once

#include "base/status_or.h"
#include "surface/surface.h"

class QMimeData;

namespace tramelle {

// The bytes of a PNG, JPEG, BMP or PPM file in `data` come first; an image
// that only the toolkit holds (one copied within this program, say) is
// taken through a PNG in memory. A refusal says `the clipboard holds no
// picture` or `cannot read the pasted picture: REASON`.
StatusOr<Surface> PictureOfMimeData(const QMimeData* data);

// Whether `data` may hold a picture that PictureOfMimeData reads.
bool MayHoldPicture(const QMimeData& data);

}  // namespace tramelle
