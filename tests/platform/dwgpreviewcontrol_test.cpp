/*
 * Drives DwgPreviewControl as a widget. The fixture gives it a 100 x 100 size and a white window
 * palette, writes drawings into a temporary folder and samples what grab() renders. The tests
 * cover scaling that keeps the aspect ratio, clearing on an empty name or a drawing without a
 * picture, throwing PreviewError and clearing on a rejected file, and the clicked and
 * doubleClicked signals, which fire for the left button only.
 */
#include "platform/dwgfixture.h"
#include "platform/ui/dwgpreviewcontrol.h"
#include "support/widgetapp.h"

#include <QFile>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using namespace dwgfixture;

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

class DwgPreviewControlTest : public ::testing::Test
{
protected:
    // Widgets need an application object, and this creates it once for the whole suite before any
    // fixture builds its control.
    static void SetUpTestSuite() { testsupport::ensureWidgetApplication(); }

    void SetUp() override
    {
        m_control.resize(100, 100);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        // A white background means that every sample outside the picture can be compared with
        // Qt::white.
        m_control.setPalette(palette);
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Renders the control into a pixmap without showing it and reads one pixel, so each check sees
    // the current size and file.
    QColor shown(int x, int y) { return QColor(m_control.grab().toImage().pixel(x, y)); }

    QTemporaryDir m_dir;
    DwgPreviewControl m_control;
};

// Twice as wide as high: red on the left, blue on the right.
QByteArray redBlueDrawing()
{
    // One row of two palette indices gives a 2 x 1 picture.
    return drawing(HeaderForm::R2000, {{Bmp, dib8({kRed, kBlue}, {{0, 1}})}});
}

} // namespace

TEST_F(DwgPreviewControlTest, ShowsThePictureScaledToFitWithItsAspectRatio)
{
    const QString plan = write("PLAN.DWG", redBlueDrawing());
    m_control.setDwgFileName(plan);
    EXPECT_TRUE(m_control.hasPreview());
    EXPECT_EQ(m_control.dwgFileName(), plan);

    // 2 x 1 in 100 x 100: the full width, 50 pixels high, centred.
    EXPECT_EQ(shown(10, 50), kRed);
    EXPECT_EQ(shown(90, 50), kBlue);
    // The picture spans y 25 to 75, so y 30 lies inside it and y 10, above it, is background.
    EXPECT_EQ(shown(10, 30), kRed);
    EXPECT_EQ(shown(10, 10), QColor(Qt::white));
    EXPECT_EQ(shown(90, 90), QColor(Qt::white));

    m_control.resize(100, 20); // now the height limits: 40 x 20 in the middle
    // The picture spans x 30 to 70: x 35 and x 65 fall on its two halves, while x 10 and x 90 fall
    // outside it.
    EXPECT_EQ(shown(35, 10), kRed);
    EXPECT_EQ(shown(65, 10), kBlue);
    EXPECT_EQ(shown(10, 10), QColor(Qt::white));
    EXPECT_EQ(shown(90, 10), QColor(Qt::white));
}

TEST_F(DwgPreviewControlTest, EmptyNameAndDrawingWithoutPictureShowNothingQuietly)
{
    m_control.setDwgFileName(write("PLAN.DWG", redBlueDrawing()));
    // An empty name clears a picture that was shown before, and it does not throw.
    m_control.setDwgFileName(QString());
    EXPECT_FALSE(m_control.hasPreview());
    EXPECT_EQ(m_control.dwgFileName(), QString());
    EXPECT_EQ(shown(10, 50), QColor(Qt::white));

    QByteArray withoutPicture = redBlueDrawing();
    // A zero image-section address makes a valid drawing without a preview: the control keeps the
    // name and throws nothing, unlike with the rejected files below.
    setLe32(withoutPicture, kAddressAt, 0);
    const QString bare = write("BARE.DWG", withoutPicture);
    m_control.setDwgFileName(bare);
    EXPECT_FALSE(m_control.hasPreview());
    EXPECT_EQ(m_control.dwgFileName(), bare);
}

TEST_F(DwgPreviewControlTest, RejectedFileClearsThePictureAndThrowsThePreviewError)
{
    QByteArray damaged = redBlueDrawing();
    damaged[imageSectionAddress(HeaderForm::R2000)] = 0; // sentinel
    const struct
    {
        const char *name;
        QString path;
    } cases[] = {
        {"damaged drawing", write("DAMAGED.DWG", damaged)},
        {"no drawing", write("NOTES.DWG", "plain text")},
        {"missing file", m_dir.filePath("MISSING.DWG")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A good picture is loaded first every time, so each case shows that a rejection clears
        // what was shown and resets the name to empty.
        m_control.setDwgFileName(write("PLAN.DWG", redBlueDrawing()));
        EXPECT_THROW(m_control.setDwgFileName(c.path), PreviewError);
        EXPECT_FALSE(m_control.hasPreview());
        EXPECT_EQ(m_control.dwgFileName(), QString());
        EXPECT_EQ(shown(10, 50), QColor(Qt::white));
    }
}

TEST_F(DwgPreviewControlTest, ReportsClicksAndDoubleClicksOfTheLeftButton)
{
    int clicks = 0;
    int doubleClicks = 0;
    QObject::connect(&m_control, &DwgPreviewControl::clicked, [&] { ++clicks; });
    QObject::connect(&m_control, &DwgPreviewControl::doubleClicked, [&] { ++doubleClicks; });
    m_control.show();

    // A double click as the window system delivers it: a click, then the second press as a
    // double click, then its release.
    const auto doubleClick = [this](Qt::MouseButton button) {
        QTest::mouseClick(&m_control, button);
        QTest::mouseDClick(&m_control, button);
        QTest::mouseRelease(&m_control, button);
    };
    QTest::mouseClick(&m_control, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    doubleClick(Qt::LeftButton);
    EXPECT_EQ(clicks, 2); // the double click's first click, not its second
    EXPECT_EQ(doubleClicks, 1);

    // Other buttons, and a press whose release is outside, report nothing.
    QTest::mouseClick(&m_control, Qt::RightButton);
    doubleClick(Qt::RightButton);
    // The press lands inside the control and the release at x 150, outside the 100-pixel-wide
    // control.
    QTest::mousePress(&m_control, Qt::LeftButton, {}, {50, 50});
    QTest::mouseRelease(&m_control, Qt::LeftButton, {}, {150, 50});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(doubleClicks, 1);
}
