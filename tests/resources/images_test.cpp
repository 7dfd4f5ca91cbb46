/*
 * Checks that every picture the resources module hands out draws something. A picture counts as
 * drawn when its 16 x 16 rendering is not null and has at least one pixel that is not fully
 * transparent. Each numbered image list is also checked at its bounds.
 */
#include "resources/images.h"
#include "support/widgetapp.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>

using namespace resources;

namespace {

// Whether the icon gives a 16 x 16 picture with something drawn on it.
bool drawn(const QIcon &icon)
{
    // The icon is rendered at 16 x 16, so an icon with no picture at that size gives a null image
    // and counts as not drawn.
    const QImage image = icon.pixmap(16, 16).toImage();
    if (image.isNull())
        return false;
    // One pixel with nonzero alpha is enough, so an all-transparent picture is the only non-null
    // case that fails.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

} // namespace

TEST(Images, EveryImageIsDrawn)
{
    testsupport::ensureWidgetApplication();
    // The indexes run from 0 to imageCount - 1, and each is cast to Image, so the enum's values
    // are taken to be contiguous from zero.
    for (int i = 0; i < imageCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(drawn(icon(Image(i))));
        EXPECT_FALSE(picture(Image(i)).isNull());
    }
    // When a size is asked for, the picture must come back at exactly that size, here 213 x 51.
    EXPECT_EQ(picture(Image::LOGO, {213, 51}).size(), QSize(213, 51));
}

TEST(Images, EveryImageListGivesAPictureForEachOfItsNumbersAndNoneBeyond)
{
    testsupport::ensureWidgetApplication();
    // Each row pairs a list's name with its lookup function and its count, so one loop can check
    // all four lists the same way.
    const struct {
        const char *list;
        std::function<QIcon(int)> image;
        int count;
    } lists[] = {
        {"explorer tree", explorerTreeImage, explorerTreeImageCount},
        {"explorer list", explorerListImage, explorerListImageCount},
        {"project window", projectWindowImage, projectWindowImageCount},
        {"drawing history", drawingHistoryImage, drawingHistoryImageCount},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.list);
        for (int index = 1; index <= list.count; ++index)
            EXPECT_TRUE(drawn(list.image(index))) << index;
        // Indexes start at 1, so index 0 and count + 1 are the two neighbours that must give no
        // picture.
        EXPECT_TRUE(list.image(0).isNull());
        EXPECT_TRUE(list.image(list.count + 1).isNull());
    }
    // Open and closed folders differ; each kind has its own picture.
    EXPECT_NE(explorerTreeImage(3).pixmap(32).toImage(), explorerTreeImage(4).pixmap(32).toImage());
    EXPECT_NE(explorerListImage(1).pixmap(32).toImage(), explorerListImage(2).pixmap(32).toImage());
}
