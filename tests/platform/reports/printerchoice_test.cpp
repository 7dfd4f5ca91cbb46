#include "platform/reports/printerchoice.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace platform::reports;

namespace {

// The choice lives for the process; every test leaves it as it found it.
class PrinterChoice : public ::testing::Test
{
protected:
    void TearDown() override { setChosenPrinter(m_before); }

    const QString m_before = chosenPrinter();
};

TEST_F(PrinterChoice, APrintStartsOnTheChosenPrinterWhileTheSystemKnowsIt)
{
    struct Case
    {
        QString chosen;
        QStringList available;
        QString startsOn;
    };
    const QList<Case> cases{
        {"Plotter A0", {"Büro", "Plotter A0"}, "Plotter A0"},
        {"Plotter A0", {"Büro"}, ""},      // removed since: the system's default
        {"Plotter A0", {}, ""},            // no printers at all
        {"plotter a0", {"Plotter A0"}, ""}, // the system's names are exact
        {"", {"Büro"}, ""},                // never chosen: the system's default
    };
    for (const Case &c : cases) {
        setChosenPrinter(c.chosen);
        EXPECT_EQ(printerToStartOn(c.available), c.startsOn)
            << c.chosen.toStdString() << " among " << c.available.join(", ").toStdString();
    }
}

// Answers the set-up dialog once it is shown: checks that it is a set-up, then presses OK
// or Cancel.
void answerSetup(QDialogButtonBox::StandardButton answer, bool *seen)
{
    QTimer::singleShot(0, [answer, seen] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        *seen = true;
        EXPECT_EQ(dialog->windowTitle(), "Druckereinrichtung");
        EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintToFile));
        EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), "OK");
        buttons->button(answer)->click();
    });
}

TEST_F(PrinterChoice, TheSetUpStoresThePrinterChosenOnOkAndNothingOnCancel)
{
    testsupport::ensureWidgetApplication();
    setChosenPrinter("Plotter A0");

    bool seen = false;
    answerSetup(QDialogButtonBox::Cancel, &seen);
    EXPECT_FALSE(printerSetup(nullptr));
    EXPECT_TRUE(seen);
    EXPECT_EQ(chosenPrinter(), "Plotter A0");

    // The system does not know the stored printer, so the dialog starts on its default,
    // which OK then makes the choice (empty on a machine without printers).
    seen = false;
    answerSetup(QDialogButtonBox::Ok, &seen);
    EXPECT_TRUE(printerSetup(nullptr));
    EXPECT_TRUE(seen);
    EXPECT_EQ(chosenPrinter(), QPrinterInfo::defaultPrinterName());
}

} // namespace
