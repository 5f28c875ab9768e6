#pragma once
// The image a picture reader decodes into. In the picture reader's process it lies in the
// memory file that hands the pixels to the program (picturereader.cpp), so that a large
// picture is never copied on its way there; in any other process it is an ordinary image.
#include <QImage>

// An image of the size and format, its pixels not yet set, as QImage(width, height, format)
// makes one; null when there is not enough memory for it.
QImage NewPictureImage(int width, int height, QImage::Format format);
