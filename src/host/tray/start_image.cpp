/*
 * Draws the triangle row by row; the image is null if it could not be allocated.
 */
#include "start_image.h"

#include <cstdlib>

namespace tallyfern {

QImage startImage()
{
    QImage image(22, 22, QImage::Format_RGBA8888);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    for (int row = 5; row <= 17; ++row) {
        // Row 11 reaches column 17, 13 pixels; rows 5 and 17 hold column 5 alone.
        const int lastColumn = 5 + 2 * (6 - std::abs(row - 11));
        for (int column = 5; column <= lastColumn; ++column)
            image.setPixelColor(column, row, Qt::white);
    }
    return image;
}

}  // namespace tallyfern
