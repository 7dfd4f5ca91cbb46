// The built pages on the demo installation's catalogue: each page is grabbed offscreen into
// the build folder (screenshots/), and every text control of it must stand inside the page
// and be wide enough for its text, and no label may run under the edit beside it. The
// catalogue's other windows and dialogs are grabbed and checked for cut texts too.

#include "catalog/catalogopening.h"
#include "catalog/pages/pageform.h"
#include "catalog/pages/wdlgacadclrwahl.h"
#include "catalog/pages/wdtaobjverwschraff.h"
#include "catalog/pages/wdtaobjverwsymbole.h"
#include "catalog/wdlgdwgchoice.h"
#include "catalog/wdlgobjprofjoin.h"
#include "catalog/wdlgupdateobjektdbs.h"
#include "catalog/wdtafestsetz.h"
#include "catalog/wdtaobjektprofil.h"
#include "catalog/wexplfstop.h"

#include "pagefixture.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "platform/dwgpreviewwriter.h"
#include "platform/hatchpattern.h"
#include "platform/ui/dwgpreviewcontrol.h"
#include "support/cuttexts.h"
#include "ui/mytabcontrol.h"
#include "ui/wdlganimation.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace catalog;

namespace {

class ScreenshotTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        acad::globals() = acad::AcadGlobals{};
        QProcess demo;
        demo.start(QStringLiteral(DEMO_INSTALLATION), {m_installation.root()});
        ASSERT_TRUE(demo.waitForFinished(60000));
        ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
        m_cad = std::make_unique<testsupport::CadStandin>();
        acad::globals().goAcad = m_cad->application();
        acad::globals().gcAcadVersion = acad::ACADGETVARIABLE("ACADVER").text();
        ASSERT_TRUE(acad::ACADSETPROP(acad::AcadProperty::SUPPORTPATH, m_installation.folder("SYS")));
    }
    void TearDown() override
    {
        PageTest::TearDown();
        acad::globals() = acad::AcadGlobals{};
    }

    // The problems of the page's text controls: outside the page, or narrower than their text.
    static QStringList layoutProblems(CatalogPage &page)
    {
        QStringList problems;
        const QRect area = page.formView()->rect();
        for (QWidget *control : page.childControls()) {
            if (!control->isVisibleTo(page.formView()))
                continue;
            // A control of a sub-form stands inside its sub-form.
            const QRect inside = control->parentWidget() == page.formView() ? area : control->parentWidget()->rect();
            if (!inside.contains(control->geometry()))
                problems.append(control->objectName() + " liegt außerhalb der Seite");
            const auto *label = qobject_cast<QLabel *>(control);
            const auto *button = qobject_cast<QAbstractButton *>(control);
            const auto *push = qobject_cast<QPushButton *>(control);
            const int needed = push ? pages::neededButtonWidth(*push) : control->sizeHint().width();
            const bool text = (label && !label->wordWrap() && !label->text().isEmpty()) || (button && !button->text().isEmpty());
            if (text && control->width() < needed)
                problems.append(control->objectName() + " ist schmaler als sein Text");
            if (((label && label->wordWrap()) || (button && button->hasHeightForWidth()))
                && control->heightForWidth(control->width()) > control->height())
                problems.append(control->objectName() + " ist niedriger als sein Text");
            // A label's text does not run under an edit or list of its row.
            if (label && !label->wordWrap() && !label->text().isEmpty()) {
                const int row = control->geometry().center().y();
                for (QWidget *other : page.childControls()) {
                    const bool field = qobject_cast<QLineEdit *>(other) || qobject_cast<QComboBox *>(other);
                    const bool beside = other->parentWidget() == page.formView() && !other->isHidden()
                                     && other->x() > control->x() && other->y() <= row
                                     && row <= other->geometry().bottom();
                    if (field && beside && control->x() + needed > other->x())
                        problems.append(control->objectName() + " läuft unter " + other->objectName());
                }
            }
            if (auto *group = qobject_cast<QGroupBox *>(control);
                group && group->width() < group->fontMetrics().horizontalAdvance(group->title()) + 16)
                problems.append(control->objectName() + " ist schmaler als sein Titel");
        }
        return problems;
    }

    QStringList catalogueLineTypes() { return open("ART").LINETYPES(); }

    std::unique_ptr<testsupport::CadStandin> m_cad;
};

TEST_F(ScreenshotTest, EveryBuiltPageShowsItsControlsWhole)
{
    // The block of the point "GRZ" in the support folder, its name in other capitals.
    QImage block(60, 40, QImage::Format_RGB32);
    block.fill(Qt::white);
    QPainter painter(&block);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawEllipse(block.rect().adjusted(8, 4, -8, -4));
    painter.end();
    m_installation.writeFile("SYS/grz.dwg", platform::dwgFileWithPreview(block, "GRZ"));
    WDTAOBJVERW &window = open("ART");
    window.show();
    const QString folder = QStringLiteral(SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Shot
    {
        const char *tab, *code, *file;
    };
    // An object of the kind each page is made for: mostly an area with hatch in black and white;
    // the line page with each of its sub-forms; areas with edge signature blocks and with
    // polyline sections; a point with its block for the symbol page.
    const Shot shots[] = {
        {"ART", "01102", "topologie.png"},   {"DARSTELLUNG", "01102", "flaechenhaft.png"},
        {"DARSTELL_LIN", "08103", "linear-dreifach.png"}, {"DARSTELL_LIN", "06105", "linear-bloecke.png"},
        {"DARSTELL_LIN", "06206", "linear-stellplaetze.png"}, {"SBL", "02101", "symbol.png"},
        {"SCHRAFFUR", "01102", "schraffur.png"}, {"RS", "11101", "randsignaturen.png"},
        {"RSPOLY", "13201", "randsign_polylinie.png"}, {"LAYER", "01102", "layer.png"},
        {"VP", "13101", "versetzte_polylinien.png"}, {"BS", "13103", "breit_schmal.png"},
        {"INFO", "01102", "legende_bilanz.png"},
    };
    for (const Shot &shot : shots) {
        const int position = int(WDTAOBJVERW::tabNames().indexOf(QString::fromLatin1(shot.tab))) + 1;
        window.TABSELECT(position - 1);
        go(shot.code);
        if (QString::fromLatin1(shot.tab) == u"SCHRAFFUR") {
            auto &hatch = page<pages::WDTAOBJVERWSCHRAFF>(position);
            hatch.LSTFILES()->setCurrentRow(1); // planzeichen.pat
            hatch.takePattern("ANSI31");
        }
        if (QString::fromLatin1(shot.tab) == u"RS") // the corner element's controls apply
            window.ATABS().at(position - 1)->formView()->findChild<QPushButton *>("RDBKONTUROFFENSW")->click();
        if (QString::fromLatin1(shot.tab) == u"SBL") {
            EXPECT_TRUE(page<pages::WDTAOBJVERWSYMBOLE>(position).OCXPREVIEW()->hasPreview());
        }
        window.CHKPBSAVE();
        QCoreApplication::processEvents();
        CatalogPage &page = *window.ATABS().at(position - 1);
        EXPECT_FALSE(page.ALLCONTROLSDISABLED()) << shot.tab;
        const QStringList problems = layoutProblems(page);
        EXPECT_TRUE(problems.isEmpty()) << shot.tab << ": " << problems.join("; ").toStdString();
        const QString file = folder + u'/' + QString::fromLatin1(shot.file);
        EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
    }
    // The hatch page lists the demo installation's pattern files.
    auto *files = window.ATABS().at(4)->formView()->findChild<QListWidget *>("LSTFILES");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->count(), 2);
}

// Every other window and dialog of the catalogue on the demo installation: grabbed into the
// build folder, and no text on it cut (the shared cut-text check, which also looks at the
// lines of wrapped texts). The catalogue window is looked at on every one of its tabs.
TEST_F(ScreenshotTest, EveryWindowAndDialogOfTheCatalogueShowsItsTextsWhole)
{
    const QString folder = QStringLiteral(SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    maker::dbObjProf profiles;
    maker::dbFestsetz designations(QStringLiteral("BRNT"));
    ASSERT_TRUE(designations.USED()) << designations.STATUS().toStdString();
    struct Shot
    {
        const char *file;
        std::function<QWidget *()> make;
    };
    const Shot shots[] = {
        {"objektverwaltung.png", [this]() -> QWidget * { return &open("ART"); }},
        {"farbauswahl.png", [] { return new pages::WDLGACADCLRWAHL(nullptr, 7); }},
        {"farbauswahl_vonlayer.png", [] { return new pages::WDLGACADCLRWAHL(nullptr, 256, true, false); }},
        {"blockauswahl.png", [this] { return new WDLGDWGCHOICE(nullptr, {m_installation.folder("GFK")}); }},
        {"sicherheit.png", [] { return new WDLGOBJVERWSECURITY(nullptr); }},
        {"profile_abgleichen.png", [&profiles] { return new WDLGOBJPROFJOIN(nullptr, profiles); }},
        {"objektprofile.png", [] { return new WDTAOBJEKTPROFIL(nullptr); }},
        {"neues_profil.png", [] { return new WDLGNEUESPROFIL(nullptr, 1); }},
        {"festsetzung_exportieren.png",
         [] {
             // The copy-progress dialog as the designation export shows it.
             auto *progress = new ui::WDLGANIMATION(nullptr, QStringLiteral("Festsetzung exportieren"));
             progress->setINFO(QStringLiteral("Festsetzung 01102"));
             return progress;
         }},
        {"festsetzungen_explorer.png", [&designations] { return new WEXPLFSTOP(nullptr, designations); }},
        {"objekte_verwalten.png", [] { return WDTAFESTSETZ::open(nullptr); }},
        {"profile_aktualisieren.png", [] { return new WDLGUPDATEOBJEKTDBS(nullptr); }},
    };
    for (const Shot &shot : shots) {
        QWidget *window = shot.make();
        ASSERT_NE(window, nullptr) << shot.file;
        EXPECT_EQ(testsupport::cutTexts(*window), "") << shot.file;
        const QString file = folder + u'/' + QString::fromLatin1(shot.file);
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
        window->hide();
        if (window != m_window.get())
            delete window;
    }
}

// A planner's screen of 1,280 x 800 pixels holds the catalogue window whole: it opens no
// larger, needs no more, and at its own size as at the screen's every tab can be reached
// through the scrolling tab bar, no control runs under or touches another and no text is cut.
TEST_F(ScreenshotTest, TheCatalogueWindowWorksOnAScreenOf1280By800)
{
    const QSize screen(1280, 800);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(SCREENSHOT_DIR)));
    WDTAOBJVERW &window = open("ART");
    window.show();
    QCoreApplication::processEvents();
    EXPECT_LE(window.minimumSizeHint().width(), screen.width());
    EXPECT_LE(window.minimumSizeHint().height(), screen.height());
    EXPECT_LE(window.width(), screen.width());
    EXPECT_LE(window.height(), screen.height());
    QTabBar *bar = window.TABCONTROL()->tabBar();
    for (const QSize size : {window.size(), screen}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        window.resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(window.size(), size);
        QWidget *form = window.formView();
        const QList<QWidget *> controls = form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *control : controls) {
            if (!control->isVisible())
                continue;
            EXPECT_TRUE(form->visibleRegion().boundingRect().contains(control->geometry()))
                << control->objectName().toStdString() << " liegt nicht ganz im Fenster";
            for (QWidget *other : controls) {
                // Touching counts: "< Vorherige" and "Nächste >" need room between them.
                if (other != control && other->isVisible() && other->objectName() > control->objectName()
                    && control->geometry().adjusted(-1, -1, 1, 1).intersects(other->geometry()))
                    ADD_FAILURE() << control->objectName().toStdString() << " berührt "
                                  << other->objectName().toStdString();
            }
        }
        // The user reaches each tab: it comes into view through the scroll buttons and a click
        // on it shows its page.
        auto *scrollRight = bar->findChild<QToolButton *>(QStringLiteral("ScrollRightButton"));
        window.TABSELECT(0);
        QSet<int> reached;
        for (int round = 0; round <= bar->count(); ++round) {
            const auto [left, right] = testsupport::shownPart(*bar);
            for (int i = 0; i < bar->count(); ++i) {
                const QRect place = bar->tabRect(i);
                if (reached.contains(i) || place.left() < left || place.right() > right)
                    continue;
                QTest::mouseClick(bar, Qt::LeftButton, {}, place.center());
                EXPECT_EQ(window.CURRENTTAB(), i + 1) << bar->tabText(i).toStdString();
                reached.insert(i);
            }
            if (!scrollRight || !scrollRight->isVisible() || !scrollRight->isEnabled())
                break;
            QTest::mouseClick(scrollRight, Qt::LeftButton);
        }
        EXPECT_EQ(reached.size(), bar->count());
        window.TABSELECT(0);
        EXPECT_EQ(testsupport::cutTexts(window), "");
        const QString file = QStringLiteral(SCREENSHOT_DIR "/objektverwaltung_%1x%2.png").arg(size.width()).arg(size.height());
        EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
    }
}

// The demo installation's own pattern files read without a damaged line, and every pattern
// in them paints something.
TEST_F(ScreenshotTest, DemoPatternFilesAreWholeAndEveryPatternPaints)
{
    for (const char *name : {"planzeichen.pat", "gruen.pat"}) {
        const std::optional<platform::HatchPatternFile> file =
            platform::readHatchPatternFile(m_installation.folder("SYS") + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file) << name;
        EXPECT_TRUE(file->problems.isEmpty()) << name << ": " << file->problems.join("; ").toStdString();
        EXPECT_GE(file->patterns.size(), 3) << name;
        for (const platform::HatchPattern &pattern : file->patterns) {
            QImage image(100, 80, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setPen(Qt::black);
            platform::paintHatchPattern(painter, image.rect(), pattern, 0, 1, 2.0);
            painter.end();
            int inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    inked += image.pixelColor(x, y) != QColor(Qt::white);
            EXPECT_GT(inked, 20) << pattern.name.toStdString();
        }
    }
    EXPECT_TRUE(catalogueLineTypes().contains("BAUGRENZE"));
}

} // namespace
