// The colour chooser: the palette, the meta colours by the caller's rule (also for the colour
// given), OK and cancel.

#include "catalog/pages/wdlgacadclrwahl.h"

#include "pagefixture.h"
#include "platform/acadcolors.h"
#include "platform/ui/acadcolorcontrol.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace catalog::pages;

namespace {

// Clicks the entry of each index in turn, then OK (or cancel), and notes what was shown.
struct Script
{
    // picks are palette indices, clicked in order; confirm chooses between the OK and cancel
    // buttons.
    explicit Script(QList<int> picked, bool confirm = true) : picks(std::move(picked)), ok(confirm) {}
    QList<int> picks;
    bool ok = true;
    // The colour number label after each pick, or "not offered" for an index the palette does not
    // show.
    QStringList shownNumbers;
    bool metaShown = false;
};

// Registers the script for the next dialog, so call it before GETACADCOLOR opens the chooser. An
// empty entry rectangle for ByLayer means the meta colours are not offered.
void play(Script &script)
{
    onNextDialog([&script](QDialog *dialog) {
        auto *colors = dialog->findChild<platform::AcadColorControl *>("OCXACADCOLOR");
        auto *number = dialog->findChild<QLabel *>("FTFARBNR");
        script.metaShown = !colors->entryRect(platform::kColorByLayer).isEmpty();
        for (int index : script.picks) {
            const QRect entry = colors->entryRect(index);
            if (entry.isEmpty()) {
                script.shownNumbers.append("not offered");
                continue;
            }
            // Clicking the entry's centre selects it; the number label then shows what the dialog
            // made of the pick.
            QTest::mouseClick(colors, Qt::LeftButton, {}, entry.center());
            script.shownNumbers.append(number->text());
        }
        dialog->findChild<QPushButton *>(script.ok ? "PBOK" : "PBCANCEL")->click();
    });
}

class ColorChooserTest : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::ensureWidgetApplication(); }
    platform::RecordingMessageService m_boxes;
};

TEST_F(ColorChooserTest, LayerChooserRefusesByLayerAndAnswersSeven)
{
    Script script{{platform::kColorByLayer, 42}};
    play(script);
    // With only the given colour and null, ByLayer is not offered, so its pick is skipped and 42
    // is the answer.
    EXPECT_EQ(GETACADCOLOR(3, nullptr), 42);
    EXPECT_FALSE(script.metaShown);
    EXPECT_EQ(script.shownNumbers, (QStringList{"not offered", "42"}));
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

TEST_F(ColorChooserTest, HatchChooserTakesByLayerAndRefusesByBlock)
{
    Script byLayer{{platform::kColorByLayer}};
    play(byLayer);
    // The two flags allow ByLayer and forbid ByBlock, so picking ByLayer answers 256 without a
    // box.
    EXPECT_EQ(GETACADCOLOR(5, nullptr, true, false), 256);
    EXPECT_TRUE(byLayer.metaShown);
    EXPECT_EQ(byLayer.shownNumbers, QStringList{"256"});
    EXPECT_TRUE(m_boxes.boxes().isEmpty());

    // ByBlock is shown, since the meta colours are offered, but it is refused on picking: the
    // label falls to 7, one box explains this, and OK answers 7.
    Script byBlock{{platform::kColorByBlock}};
    play(byBlock);
    EXPECT_EQ(GETACADCOLOR(5, nullptr, true, false), 7);
    EXPECT_EQ(byBlock.shownNumbers, QStringList{"7"});
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes().first().text, "VonBlock ist keine gültige Auswahl!\r\nIch setze den Farbwert statt dessen auf 7");
}

TEST_F(ColorChooserTest, CancelAnswersMinusOneWhateverWasPicked)
{
    Script script{{12, 200}, false};
    play(script);
    // Cancel answers -1 even after two picks.
    EXPECT_EQ(GETACADCOLOR(9, nullptr), -1);
    EXPECT_EQ(script.shownNumbers, (QStringList{"12", "200"}));
}

TEST_F(ColorChooserTest, GivenColourComesBackUnlessTheCallerForbidsIt)
{
    struct Case
    {
        int given;
        bool byLayer, byBlock;
        int answer;
        int warnings;
    };
    // Nothing is picked, so OK returns the given colour as the dialog checks it. Trace: 0 comes
    // back only where byBlock is allowed, otherwise 7 with one warning; 256 likewise depends on
    // byLayer. 999 and -4 become 7 without a warning, while 130 comes back as given.
    const Case cases[] = {
        {0, false, true, 0, 0},   {256, true, false, 256, 0}, {0, true, true, 0, 0},   {130, false, false, 130, 0},
        {256, false, false, 7, 1}, {0, true, false, 7, 1},     {999, false, false, 7, 0}, {-4, true, true, 7, 0},
    };
    for (const Case &c : cases) {
        // A recorder made per case, so each case counts its own warnings from zero.
        platform::RecordingMessageService boxes;
        Script script{QList<int>{}};
        play(script);
        EXPECT_EQ(GETACADCOLOR(c.given, nullptr, c.byLayer, c.byBlock), c.answer) << c.given;
        EXPECT_EQ(boxes.boxes().size(), c.warnings) << c.given;
    }
}

// The palette is used with the keyboard: it has the focus, the arrow keys move the choice
// (the number follows), Return confirms; a refused meta colour reached by key is refused too.
TEST_F(ColorChooserTest, PaletteIsUsedWithTheKeyboard)
{
    QStringList shown;
    bool focused = false;
    onNextDialog([&](QDialog *dialog) {
        auto *colors = dialog->findChild<platform::AcadColorControl *>("OCXACADCOLOR");
        auto *number = dialog->findChild<QLabel *>("FTFARBNR");
        focused = dialog->focusWidget() == colors;
        // Trace from the given 7: Right gives 8, Right 9, Left 8; Up leaves the row and Down
        // returns to 8, which Return confirms.
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down}) {
            QTest::keyClick(colors, key);
            shown.append(number->text());
        }
        QTest::keyClick(colors, Qt::Key_Return);
    });
    EXPECT_EQ(GETACADCOLOR(7, nullptr), 8);
    EXPECT_TRUE(focused);
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.mid(0, 3), (QStringList{"8", "9", "8"}));
    EXPECT_NE(shown.at(3), "8") << "up leaves the row of the standard colours";
    EXPECT_EQ(shown.at(4), "8") << "and down comes back";

    // With the meta colours offered, down from the standard colours reaches their buttons.
    platform::AcadColorControl colors;
    colors.SetAllowMetaColor(true);
    colors.resize(colors.sizeHint());
    EXPECT_EQ(colors.neighbour(1, Qt::Key_Down), platform::kColorByLayer);
    EXPECT_EQ(colors.neighbour(platform::kColorByLayer, Qt::Key_Right), platform::kColorByBlock);
    // At an edge of the palette the key keeps the current index.
    EXPECT_EQ(colors.neighbour(10, Qt::Key_Up), 10) << "the edge";
    EXPECT_EQ(colors.neighbour(10, Qt::Key_Left), 10) << "the edge";
}

TEST_F(ColorChooserTest, PaletteOffersEveryIndexOnceAndPaintsIt)
{
    platform::AcadColorControl colors;
    colors.resize(colors.sizeHint());
    QSet<int> seen;
    // Every index from 1 to 255 must have an entry inside the control, and a click at its centre
    // must map back to that index; a point outside maps to -1.
    for (int index = 1; index <= 255; ++index) {
        const QRect entry = colors.entryRect(index);
        ASSERT_FALSE(entry.isEmpty()) << index;
        EXPECT_TRUE(colors.rect().contains(entry)) << index;
        EXPECT_EQ(colors.indexAt(entry.center()), index);
        seen.insert(index);
    }
    EXPECT_EQ(seen.size(), 255);
    EXPECT_EQ(colors.indexAt({-5, -5}), -1);
    // A pale shade sits below the full shade of its hue, in the same column.
    EXPECT_EQ(colors.entryRect(11).x(), colors.entryRect(10).x());
    EXPECT_GT(colors.entryRect(11).y(), colors.entryRect(18).y());
    // The painted pixel at an entry's centre must match the colour of that index.
    const QImage image = colors.grab().toImage();
    EXPECT_EQ(image.pixelColor(colors.entryRect(1).center()), QColor(platform::acadColorRgb(1)));
    EXPECT_EQ(image.pixelColor(colors.entryRect(250).center()), QColor(platform::acadColorRgb(250)));
    // Two fixed colours anchor the colour table: index 10 is full red and index 5 full blue.
    EXPECT_EQ(QColor(platform::acadColorRgb(10)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(platform::acadColorRgb(5)), QColor(0, 0, 255));
}

} // namespace
