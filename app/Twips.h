// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QRect>

namespace brisklet {

// The window's design is measured in twips; fifteen of them are one logical pixel.
constexpr int kTwipsPerPixel = 15;

constexpr int pixelsFromTwips(int twips)
{
    return twips / kTwipsPerPixel;
}

struct TwipsRect {
    int left;
    int top;
    int width;
    int height;

    QRect toPixels() const
    {
        return {pixelsFromTwips(left), pixelsFromTwips(top), pixelsFromTwips(width), pixelsFromTwips(height)};
    }
};

} // namespace brisklet
