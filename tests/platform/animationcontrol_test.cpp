/*
 * Tests the animation control on a clip made by the test: four frames are encoded to a file,
 * played in a loop and drawn centred with their background colour left out, while a missing or cut
 * file leaves the control empty and stopped. shown() renders the control onto a green image, so
 * any pixel the control leaves unpainted reads green.
 */
#include "platform/aviclip.h"
#include "platform/ui/animationcontrol.h"
#include "support/widgetapp.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Frames of 4 x 2 pixels on a white background (the top left pixel gives the background),
// with a black pixel wandering along the bottom row.
QList<QImage> wanderingPixel()
{
    QList<QImage> frames;
    for (int i = 0; i < 4; ++i) {
        // The top left pixel stays white in every frame, so white is the background the control
        // must leave out.
        QImage frame(4, 2, QImage::Format_RGB32);
        frame.fill(Qt::white);
        frame.setPixel(i, 1, qRgb(0, 0, 0));
        frames.append(frame);
    }
    return frames;
}

class AnimationControlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testsupport::ensureWidgetApplication(); }

    // The control drawn over a green window.
    QImage shown()
    {
        QImage canvas(m_control.size(), QImage::Format_RGB32);
        canvas.fill(Qt::green);
        // Without DrawWindowBackground the control paints no background, so green shows wherever
        // it draws nothing.
        m_control.render(&canvas, {}, {}, QWidget::DrawChildren);
        return canvas;
    }

    AnimationControl m_control;
};

} // namespace

TEST_F(AnimationControlTest, PlaysAClipFileOverAndOverCentredWithItsBackgroundTransparent)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("DUNX.AVI"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encodeAviClip(wanderingPixel(), 10));
    file.close();
    // An 8 x 6 control centres the 4 x 2 frame at ((8 - 4) / 2, (6 - 2) / 2) = (2, 2), so the
    // first frame's black pixel lies at (2, 3).
    m_control.resize(8, 6);

    ASSERT_TRUE(m_control.open(file.fileName()));
    EXPECT_EQ(m_control.frameCount(), 4);
    EXPECT_FALSE(m_control.isPlaying());
    // Records each frame index the control reports.
    QSignalSpy frames(&m_control, &AnimationControl::frameChanged);
    m_control.play();
    EXPECT_TRUE(m_control.isPlaying());
    // The frame lies at (2, 2): its black pixel on the window's green, nothing white.
    const QImage first = shown();
    EXPECT_EQ(QColor(first.pixel(2, 3)), QColor(Qt::black));
    EXPECT_EQ(QColor(first.pixel(3, 3)), QColor(Qt::green));
    EXPECT_EQ(QColor(first.pixel(2, 2)), QColor(Qt::green));
    EXPECT_EQ(QColor(first.pixel(0, 0)), QColor(Qt::green));

    // After the last frame the first comes again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 6; }, 5000));
    QList<qsizetype> order;
    for (const QList<QVariant> &signal : frames)
        order.append(signal.at(0).value<qsizetype>());
    EXPECT_EQ(order.mid(0, 6), (QList<qsizetype>{0, 1, 2, 3, 0, 1}));

    m_control.stop();
    EXPECT_FALSE(m_control.isPlaying());
}

TEST_F(AnimationControlTest, AMissingOrDamagedClipShowsNothing)
{
    QTemporaryDir dir;
    QFile damaged(dir.filePath("DUNX.AVI"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Only the first 100 bytes of a good clip, so the file begins like a clip but cannot be read
    // whole.
    damaged.write(encodeAviClip(wanderingPixel(), 10).left(100));
    damaged.close();
    m_control.resize(8, 6);
    for (const QString &file : {dir.filePath("missing.avi"), damaged.fileName()}) {
        SCOPED_TRACE(file.toStdString());
        // A clip is loaded and playing before each open, so the failed open must also stop it and
        // drop its frames.
        m_control.open(wanderingPixel(), 10);
        m_control.play();
        EXPECT_FALSE(m_control.open(file));
        EXPECT_EQ(m_control.frameCount(), 0);
        EXPECT_FALSE(m_control.isPlaying());
        // Play without frames does nothing.
        m_control.play();
        EXPECT_FALSE(m_control.isPlaying());
        const QImage canvas = shown();
        EXPECT_EQ(QColor(canvas.pixel(2, 3)), QColor(Qt::green));
    }
}
