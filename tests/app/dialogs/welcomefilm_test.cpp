#include "app/dialogs/wdtainfo.h"
#include "app/dialogs/wdtawelcome.h"

#include "demofilm.h"
#include "platform/numberedtexts.h"
#include "platform/ui/animationcontrol.h"
#include "platform/ui/filmcontrol.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"
#include "ui/dialogunits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace app::dialogs;

namespace {

// The player starts its back end on first use, which takes a while on a busy machine.
constexpr int kPlayerWait = 30000;

// The welcome window's and the about box's film and animation, as the demo installation
// makes them, in a fresh work directory.
class FilmWindows : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::ensureWidgetApplication(); }
    void TearDown() override { platform::setProgramTexts({}); }
    QString dbk() const { return m_inst.dbk() + "/"; }

    void writeFilm() { m_inst.writeFile("DBK/morve.mpg", encodeDemoFilm()); }
    void writeAnimation() { m_inst.writeFile("DBK/DUNX.AVI", encodeDemoAnimation()); }

    // Waits until the film's pictures arrive in the player's video output.
    static void expectFramesShown(platform::FilmControl *film)
    {
        ASSERT_TRUE(film);
        // Shared: pictures still on their way to the window thread arrive after this returns.
        const auto shown = std::make_shared<QList<QSize>>();
        QObject::connect(film->videoSink(), &QVideoSink::videoFrameChanged, film, [shown](const QVideoFrame &frame) {
            if (frame.isValid())
                shown->append(frame.size());
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->size() >= 3; }, kPlayerWait)) << shown->size() << " frames";
        EXPECT_EQ(shown->first(), QSize(320, 224));
    }

    // The film's place in the window, as the window draws it now.
    static QImage filmPlace(WDTAWELCOME &welcome)
    {
        const QWidget *place = welcome.findChild<QWidget *>("OCXFILM");
        return welcome.grab(QRect(place->mapTo(&welcome, QPoint(0, 0)), place->size())).toImage();
    }
    static bool allBlack(const QImage &picture)
    {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) > 16)
                    return false;
        return true;
    }

    testsupport::TempInstallation m_inst;
};

} // namespace

TEST_F(FilmWindows, TheWelcomeWindowPlaysTheFilmWithoutControlsInItsPlace)
{
    writeFilm();
    writeAnimation();
    WDTAWELCOME welcome(nullptr, dbk(), "5 141226");
    welcome.SHOW();
    platform::FilmControl *film = welcome.film();
    ASSERT_TRUE(film);
    EXPECT_EQ(film, welcome.findChild<platform::FilmControl *>("OCXFILM"));
    EXPECT_EQ(film->size(), ui::dialogUnitsToPixels(film->font(), {213, 148}));
    EXPECT_FALSE(welcome.animation());
    EXPECT_TRUE(welcome.findChild<QWidget *>("WSDTAWELCOMEBITMAP")->isHidden());
    expectFramesShown(film);
    EXPECT_TRUE(film->isVisible());
    // The start-up goes on while the film plays.
    welcome.setTXTACTION("Ich prüfe die Umgebung...");
    EXPECT_EQ(welcome.TXTACTION(), "Ich prüfe die Umgebung...");
    EXPECT_EQ(welcome.film(), film);
}

// The start-up holds the window thread in its steps and lets the window paint between them:
// the film's pictures are drawn in the window (a grab of it shows them) and move on.
TEST_F(FilmWindows, TheWelcomeWindowShowsTheFilmBetweenTheStepsOfABusyStartUp)
{
    writeFilm();
    WDTAWELCOME welcome(nullptr, dbk(), "5 141226");
    welcome.SHOW();
    QList<QImage> pictures; // each different from the one before
    QElapsedTimer clock;
    clock.start();
    for (int step = 1; pictures.size() < 2 && clock.elapsed() < kPlayerWait; ++step) {
        QThread::msleep(150); // a step that does not return to the event loop
        welcome.setTXTACTION(QStringLiteral("Schritt %1").arg(step));
        const QImage place = filmPlace(welcome);
        if (!allBlack(place) && (pictures.isEmpty() || pictures.last() != place))
            pictures.append(place);
    }
    EXPECT_EQ(pictures.size(), 2) << "the film's place stayed black or still";
}

// However long the player takes to its first picture, the window does not show a black film
// place meanwhile: it shows once the picture is there, and then with it.
TEST_F(FilmWindows, TheFilmsPlaceIsNeverBlackWhileTheWelcomeWindowIsVisible)
{
    writeFilm();
    WDTAWELCOME welcome(nullptr, dbk(), "5 141226");
    welcome.SHOW();
    ASSERT_TRUE(welcome.film());
    QElapsedTimer clock;
    clock.start();
    int looks = 0;
    while (!welcome.isVisible() && clock.elapsed() < kPlayerWait) {
        EXPECT_FALSE(welcome.film()->hasPicture());
        welcome.setTXTACTION(QStringLiteral("Schritt %1").arg(++looks));   // a start-up step
    }
    ASSERT_TRUE(welcome.isVisible());
    EXPECT_TRUE(welcome.film()->hasPicture());
    EXPECT_FALSE(allBlack(filmPlace(welcome)));
}

// A start-up shorter than the player's way to its first picture keeps the welcome window
// until that picture is on show.
TEST_F(FilmWindows, TheWelcomeWindowWaitsForTheFilmsFirstPicture)
{
    writeFilm();
    WDTAWELCOME welcome(nullptr, dbk(), "5 141226");
    welcome.SHOW();
    ASSERT_TRUE(welcome.film());
    welcome.waitForFirstPicture(kPlayerWait);
    ASSERT_TRUE(welcome.film());
    EXPECT_TRUE(welcome.film()->pictureShown());
    EXPECT_FALSE(allBlack(filmPlace(welcome)));
}

// What the start-up waits for must be seen on the screen, not only painted into the window, and
// the film's place is never seen black: a probe on an X server of its own (Xvfb) looks at the
// screen, through a connection of its own, while a start-up quicker than the film player runs.
TEST_F(FilmWindows, TheFilmIsSeenOnTheScreenBeforeTheWelcomeWindowCloses)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "no X server can be started here: xvfb-run (package xvfb) is missing";
    writeFilm();
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start("xvfb-run", {"-a", "-s", "-screen 0 1280x800x24 -wr", WELCOME_SCREEN_PROBE, dbk()});
    ASSERT_TRUE(probe.waitForFinished(kPlayerWait * 3));
    const QString output = QString::fromLocal8Bit(probe.readAll());
    if (output.contains("Xvfb failed to start"))
        GTEST_SKIP() << "no X server can be started here: " << output.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();   // the film was seen, not only painted
}

TEST_F(FilmWindows, WhenTheFilmCannotBeShownTheAnimationPlaysInItsPlace)
{
    writeAnimation();
    struct Case
    {
        const char *name;
        QByteArray film; // empty: no film file
        bool mediaPlayer;
    };
    const Case cases[] = {
        {"no film file", {}, true},
        {"no media player", encodeDemoFilm(), false},
        {"a film no decoder takes", QByteArray(64 * 1024, '\x5a'), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbk() + "morve.mpg");
        if (!c.film.isEmpty())
            m_inst.writeFile("DBK/morve.mpg", c.film);
        std::optional<platform::WithoutMediaPlayer> noPlayer;
        if (!c.mediaPlayer)
            noPlayer.emplace();

        WDTAWELCOME welcome(nullptr, dbk(), "5 141226");
        welcome.SHOW();
        ASSERT_TRUE(QTest::qWaitFor([&] { return welcome.animation() != nullptr; }, kPlayerWait));
        EXPECT_FALSE(welcome.film());
        platform::AnimationControl *animation = welcome.animation();
        const QWidget *place = welcome.findChild<QWidget *>("WSDTAWELCOMEBITMAP");
        EXPECT_TRUE(place->isHidden());
        EXPECT_EQ(animation->geometry(), place->geometry());
        EXPECT_EQ(animation->size(), ui::dialogUnitsToPixels(animation->font(), {212, 125}));
        EXPECT_TRUE(animation->isVisible());
        EXPECT_EQ(animation->frameCount(), 24);
        EXPECT_TRUE(animation->isPlaying());
        QSignalSpy frames(animation, &platform::AnimationControl::frameChanged);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 2; }, 5000));
    }
}

TEST_F(FilmWindows, WithoutFilmAndAnimationTheWelcomeWindowShowsNeitherAndTheStartUpGoesOn)
{
    WDTAWELCOME welcome(nullptr, dbk(), "5 141226");
    welcome.setTXTACTION("Ich prüfe Datenkonsistenz...");
    welcome.SHOW();
    EXPECT_FALSE(welcome.film());
    ASSERT_TRUE(welcome.animation());
    EXPECT_EQ(welcome.animation()->frameCount(), 0);
    EXPECT_FALSE(welcome.animation()->isPlaying());
    EXPECT_EQ(welcome.TXTACTION(), "Ich prüfe Datenkonsistenz...");
    EXPECT_EQ(welcome.findChild<QLabel *>("FTVERSION")->text(), "5 141226");
}

TEST_F(FilmWindows, TheAboutBoxPlaysTheFilmWithItsCreditLine)
{
    writeFilm();
    {
        WDTAINFO box(nullptr, dbk(), m_inst.folder("PRG"), "5 141226");
        box.show();
        EXPECT_EQ(box.creditLine(), "Film: Talvoro Planungssoftware, Musterstadt");
        EXPECT_TRUE(box.findChild<QLabel *>("FT_CREDIT")->isVisible());
        EXPECT_EQ(box.film(), box.findChild<platform::FilmControl *>("OCXFILM"));
        expectFramesShown(box.film());
    }
    platform::setProgramTexts(platform::TextCatalogue::fromBytes("5026=Film: Planungsbüro Nord\n"));
    WDTAINFO box(nullptr, dbk(), m_inst.folder("PRG"), "5 141226");
    EXPECT_EQ(box.creditLine(), "Film: Planungsbüro Nord");
}

TEST_F(FilmWindows, TheAboutBoxShowsNoFilmAndNoCreditLineWithoutThePlayerOrTheFilm)
{
    {
        WDTAINFO box(nullptr, dbk(), m_inst.folder("PRG"), "5 141226");
        EXPECT_FALSE(box.film());
        EXPECT_EQ(box.creditLine(), "");
    }
    {
        m_inst.writeFile("DBK/morve.mpg", QByteArray(64 * 1024, '\x5a')); // no decoder takes it
        WDTAINFO box(nullptr, dbk(), m_inst.folder("PRG"), "5 141226");
        box.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return box.film() == nullptr; }, kPlayerWait));
        EXPECT_EQ(box.creditLine(), "");
    }
    writeFilm();
    platform::WithoutMediaPlayer noPlayer;
    WDTAINFO box(nullptr, dbk(), m_inst.folder("PRG"), "5 141226");
    box.show();
    EXPECT_FALSE(box.film());
    EXPECT_EQ(box.creditLine(), "");
    EXPECT_FALSE(box.findChild<QLabel *>("FT_CREDIT")->isVisible());
    EXPECT_EQ(box.versionLine(), "Version: 5 141226");
}
