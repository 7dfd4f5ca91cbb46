/*
 * Tests the balance list code against tables the fixture writes: exact decimal texts and
 * quotients, the item cells, group sums and clipboard texts of the area, length and quantity
 * balances, grouping of codes that differ only in case, code order when the index file is missing,
 * and which handles yield an object zoom line. Each TEST_F writes its DBF tables into the
 * fixture's fresh temporary "SD" folder and reads them back through the fixture's read helper, so
 * the tests share no data.
 */
#include "balance/balancelist.h"
#include "balance/objectzoom.h"
#include "balancefixture.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"

#include <QDir>
#include <QFile>

using namespace balance;
using testsupport::Row;

namespace {

using BalanceListTest = testsupport::BalanceFolderTest;

} // namespace

// Each case names a double, its decimals, the expected text, and the two-decimal quotient after
// dividing by the divisor. For example, 150 / 10000 = 0.015 rounds half away from zero to "0.02",
// -150 gives "-0.02", and 149 gives 0.0149, so "0.01".
TEST(DecimalTest, TextsAndQuotientsAreExactAndRoundHalfAwayFromZero)
{
    struct Case
    {
        double value;
        int decimals;
        QString text;
        int divisor;
        QString quotient;
    };
    const QList<Case> cases{
        {1200.0, 2, "1200.00", 10000, "0.12"}, {150, 0, "150", 10000, "0.02"},   {149, 0, "149", 10000, "0.01"},
        {1500, 0, "1500", 1000, "1.50"},       {0.5, 1, "0.5", 1000, "0.00"},     {-150, 0, "-150", 10000, "-0.02"},
        {12.345, 3, "12.345", 1000, "0.01"},   {999999999.99, 2, "999999999.99", 10000, "100000.00"},
        {0.07, 2, "0.07", 10000, "0.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Decimal d = Decimal::fromDouble(c.value, c.decimals);
        EXPECT_EQ(d.text(), c.text);
        EXPECT_EQ(d.quotient(c.divisor).text(), c.quotient);
    }
    // Sums stay exact where binary fractions would drift.
    Decimal sum{0, 2};
    // A double that adds 0.1 a thousand times does not land exactly on 100; the Decimal sum must
    // give exactly "100.00".
    for (int i = 0; i < 1000; ++i)
        sum += Decimal::fromDouble(0.1, 2);
    EXPECT_EQ(sum.text(), "100.00");
}

TEST_F(BalanceListTest, ListsSumsAndClipboardTextsFollowTheWorkedExamples)
{
    // Areas keep two decimals; lengths and quantities keep none, which shows in the value texts
    // ("1200.00" against "1500").
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 2, testsupport::areaRows());
    testsupport::writeBalanceTable(folder(), "LI", "Plan", 0, testsupport::lengthRows());
    testsupport::writeBalanceTable(folder(), "ME", "Plan", 0, testsupport::quantityRows());

    const BalanceList areas = read("FL", BalanceKind::Areas);
    ASSERT_EQ(areas.items.size(), 3);
    // The 1200 record is written second but listed first, so the list is ordered by code. Its
    // hectare cell is 1200 / 10000 = "0.12".
    EXPECT_EQ(listCells(areas, areas.items.at(0)),
              QStringList({"0101", "Wohngebiet", "1200.00", "0.12", "1A", "1", "1", "2", "3", "", "0.00", ""}));
    // The clipboard text has CRLF line ends. The single items come in code order, and then the
    // cumulative section gives one line per code: 0101 sums 1200 + 800 = 2000.00, which is 0.20
    // ha.
    EXPECT_EQ(clipboardText(areas),
              "Brelvane Morvellian 5-Flächenbilanz\r\n\r\n"
              "Einzelnachweis der Flächen (aufgelistet nach Schlüsselnummer)\r\n"
              "SCHLÜSSEL\tBEZEICHNUNG\tGROESSE m²\tGROESSE ha\tNUMMER\tWERT1\tWERT2\tWERT3\t\r\n"
              "0101\tWohngebiet\t1200.00\t0.12\t1\t1\t2\t3\t\r\n"
              "0101\tWohngebiet\t800.00\t0.08\t2\t1\t2\t3\t\r\n"
              "0201\tGewerbegebiet\t500.00\t0.05\t3\t1\t0\t0\t\r\n"
              "\r\n\r\n\r\nKumulierter Nachweis der Flächen (aufgelistet nach Schlüsselnummer)\r\n"
              "SCHLÜSSEL\tBEZEICHNUNG\tGROESSE m²\tGROESSE ha\t\r\n"
              "0101\tWohngebiet\t2000.00\t0.20\r\n"
              "0201\tGewerbegebiet\t500.00\t0.05\r\n");

    const BalanceList lengths = read("LI", BalanceKind::Lengths);
    // Kilometres are metres / 1000, so 1500 gives "1.50". The cumulative 0701 line sums 1500 +
    // 2500 = 4000, which is "4.00".
    EXPECT_EQ(clipboardText(lengths),
              "Brelvane Morvellian 5-Längenbilanz\r\n\r\n"
              "Einzelnachweis der Längen (aufgelistet nach Schlüsselnummer)\r\n"
              "SCHLÜSSEL\tBEZEICHNUNG\tLÄNGE m\tLÄNGE km\tNUMMER\tWERT1\tWERT2\tWERT3\t\r\n"
              "0701\tHecke\t1500\t1.50\t1\t0\t0\t0\t\r\n"
              "0701\tHecke\t2500\t2.50\t2\t0\t0\t0\t\r\n"
              "\r\n\r\n\r\nKumulierter Nachweis der Längen (aufgelistet nach Schlüsselnummer)\r\n"
              "SCHLÜSSEL\tBEZEICHNUNG\tLÄNGE m\tLÄNGE km\t\r\n"
              "0701\tHecke\t4000\t4.00\r\n");

    const BalanceList quantities = read("ME", BalanceKind::Quantities);
    // A quantity item has 11 cells, one fewer than the 12 cells of an area item.
    EXPECT_EQ(listCells(quantities, quantities.items.at(0)).size(), 11);
    // Dwellings print with two decimals (2 gives "2.00", 12.5 gives "12.50"), and the cumulative
    // count for 0901 is 3 + 2 = 5.
    EXPECT_EQ(clipboardText(quantities),
              "Brelvane Morvellian 5-Mengenbilanz\r\n\r\n"
              "Einzelnachweis der Mengen (aufgelistet nach Schlüsselnummer)\r\n"
              "SCHLÜSSEL\tBEZEICHNUNG\tANZAHL\tNUMMER\tWERT1\tWERT2\tWERT3\tGEBÄUDETYP\tWOHNEINHEITEN\t\r\n"
              "0901\tBaum\t3\t1\t0\t0\t0\tEFH\t2.00\t\r\n"
              "0901\tBaum\t2\t2\t0\t0\t0\t\t0.00\t\r\n"
              "0902\tStrauch\t1\t3\t0\t0\t0\tMFH\t12.50\t\r\n"
              "\r\n\r\n\r\nKumulierter Nachweis der Mengen (aufgelistet nach Schlüsselnummer)\r\n"
              "SCHLÜSSEL\tBEZEICHNUNG\tANZAHL\t\r\n"
              "0901\tBaum\t5\r\n"
              "0902\tStrauch\t1\r\n");
}

TEST_F(BalanceListTest, CodesDifferingInCaseSortTogetherButFormGroupsOfTheirOwn)
{
    // The values 1, 2, 4 and 8 are distinct powers of two, so each group sum shows exactly which
    // records it took.
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 0,
                                   {{"ab", "x", 1, "1"}, {"AC", "y", 2, "2"}, {"AB", "z", 4, "3"}, {"ab", "x", 8, "4"}});
    const QList<BalanceGroup> groups = read("FL", BalanceKind::Areas).groups();
    QStringList texts;
    for (const BalanceGroup &g : groups)
        texts << g.code + "=" + g.sum.text();
    // Order of the upper-cased codes, ties in record order: ab, AB, ab, AC.
    EXPECT_EQ(texts, QStringList({"ab=1", "AB=4", "ab=8", "AC=2"}));
}

TEST_F(BalanceListTest, ATableWithoutItsIndexIsStillListedInCodeOrder)
{
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 2, testsupport::areaRows());
    // Without the CDX index the reader still has to produce code order by itself.
    ASSERT_TRUE(QFile::remove(folder() + "FL_Plan.CDX"));
    const BalanceList areas = read("FL", BalanceKind::Areas);
    QStringList codes;
    for (const BalanceItem &item : areas.items)
        codes << item.code;
    EXPECT_EQ(codes, QStringList({"0101", "0101", "0201"}));
    // The three items form two groups: 0101 (two records) and 0201.
    EXPECT_EQ(areas.groups().size(), 2);
}

TEST(ObjectZoomTest, OnlyAutoCadHandlesMakeAZoomLine)
{
    // A valid hex handle gives the zoom command with the handle quoted and a trailing blank.
    EXPECT_EQ(zoomLine("1A2f"), QString("(C:OBJZEIG \"1A2f\") "));
    // Blanks around the handle are trimmed before it is checked.
    EXPECT_EQ(zoomLine(" 2B "), QString("(C:OBJZEIG \"2B\") "));
    // The rejected handles are: empty, blank, one containing a quote and command text, eleven
    // characters long, holding a non-hex letter, holding an inner blank, and holding a non-ASCII
    // letter.
    for (const QString &bad : {QString(), QString("  "), QString("1A\") (command \"erase"), QString("12345678901"),
                               QString("G1"), QString("1 2"), QString::fromUtf8("1Ä")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(zoomLine(bad).has_value());
    }
}
