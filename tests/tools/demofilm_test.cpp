/*
 * Checks that addDemoFilm puts an MPEG film and a 24-frame AVI animation into the work folder,
 * each under 512 KiB, then overwrites both with text of its own and calls it again to show that
 * files already there are left as they are.
 */
#include "demofilm.h"
#include "platform/aviclip.h"
#include "support/widgetapp.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DemoFilm, WritesTheFilmAndTheAnimationSmallAndKeepsWhatIsThere)
{
    testsupport::ensureWidgetApplication(); // the film draws the program's logo
    QTemporaryDir dir;
    // The trailing slash is needed because file names are appended straight to this string.
    const QString dbk = dir.path() + "/";
    ASSERT_TRUE(addDemoFilm(dbk));

    QFile film(dbk + "morve.mpg");
    ASSERT_TRUE(film.open(QIODevice::ReadOnly));
    const QByteArray bytes = film.readAll();
    EXPECT_TRUE(bytes.startsWith(QByteArray("\x00\x00\x01\xBA", 4))) << "an MPEG program stream's pack header";
    EXPECT_TRUE(bytes.contains(QByteArray("\x00\x00\x01\xB3", 4))) << "an MPEG video sequence header";
    EXPECT_LT(bytes.size(), 512 * 1024);

    const platform::AviClip clip = platform::readAviClip(dbk + "DUNX.AVI");
    ASSERT_TRUE(clip.isValid()) << clip.error.toStdString();
    EXPECT_EQ(clip.frames.size(), 24);
    EXPECT_EQ(clip.frames.first().size(), QSize(200, 120));
    // Frames 0 and 6 must differ, so the animation is not one still picture repeated.
    EXPECT_NE(clip.frames[0], clip.frames[6]); // the arrow turns
    EXPECT_LT(QFile(dbk + "DUNX.AVI").size(), 512 * 1024);

    // Each QFile closes at the end of its iteration, so both files are on disk before the second
    // call.
    for (const char *name : {"morve.mpg", "DUNX.AVI"}) {
        QFile own(dbk + name);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("eigene Datei");
    }
    ASSERT_TRUE(addDemoFilm(dbk));
    for (const char *name : {"morve.mpg", "DUNX.AVI"}) {
        QFile own(dbk + name);
        ASSERT_TRUE(own.open(QIODevice::ReadOnly));
        EXPECT_EQ(own.readAll(), "eigene Datei") << name;
    }
}
