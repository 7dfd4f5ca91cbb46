// The catalogue's pictures and image lists.

#include "catalog/catalogpictures.h"
#include "catalog/catalogrecord.h"

#include "support/widgetapp.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace catalog;

namespace {

TEST(CatalogPictures, EveryPictureIsDrawnInItsSize)
{
    testsupport::ensureWidgetApplication();
    ASSERT_EQ(catalogPictureNames().size(), 51);
    // Expected widths for a sample of names only; the others just have to exist and be painted.
    const QMap<QString, int> sizes{{"ICOOVRED", 16}, {"ICOFS2", 16},         {"ICOPLANZV15", 16},
                                   {"BMPOVFLAECHE1", 64}, {"BMPOVDARSTLINIE", 32}, {"BMPOVSYMGESCHL", 48},
                                   {"BMPARROWDOWN", 16}};
    for (const QString &name : catalogPictureNames()) {
        // The names are passed in lower case, so the lookup must ignore case.
        const QPixmap pixmap = catalogPicture(name.toLower());
        ASSERT_FALSE(pixmap.isNull()) << name.toStdString();
        if (sizes.contains(name)) {
            EXPECT_EQ(pixmap.width(), sizes[name]) << name.toStdString();
        }
        // Something was painted.
        const QImage image = pixmap.toImage();
        // The scan stops at the first pixel whose alpha is not zero.
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) != 0;
        EXPECT_TRUE(painted) << name.toStdString();
    }
    // An unknown name yields a null pixmap.
    EXPECT_TRUE(catalogPicture("ICONONE").isNull());
}

TEST(CatalogPictures, ImageListsMatchTheTreeImages)
{
    testsupport::ensureWidgetApplication();
    EXPECT_EQ(tabImageList().size(), 2);
    const QList<QIcon> tree = catalogTreeImageList();
    ASSERT_EQ(tree.size(), 26);
    // Image 6 is the blue triangle of group 05: its middle is blue.
    const QImage five = tree.at(treeImage("05100") - 1).pixmap(16, 16).toImage();
    EXPECT_EQ(QColor(five.pixel(8, 10)), QColor(Qt::blue));
    // Image 26 is the red triangle in the yellow ring of group 47.
    const QImage udef = tree.at(treeImage("47000") - 1).pixmap(16, 16).toImage();
    EXPECT_EQ(QColor(udef.pixel(8, 9)), QColor(Qt::red));
    EXPECT_EQ(explorerTreeImageList().size(), 17);
}

} // namespace
