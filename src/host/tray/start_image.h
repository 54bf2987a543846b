#pragma once

#include <QImage>

namespace tallyfern {

// The status item's image until the panel draws its own: a solid white play triangle of 85 pixels
// in a transparent 22 × 22 RGBA image.
QImage startImage();

}  // namespace tallyfern
