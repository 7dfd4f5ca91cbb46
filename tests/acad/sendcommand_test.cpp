// Command lines to the stand-in's 2000 family personality.

#include "standinfixture.h"

#include "acad/acadsendcommand.h"

using namespace acad;

// Each line is preceded by a Caption read. Filtering the journal down to those two members shows a
// strict alternation. gcAcadCaption holds the caption last read, and each SendCommand arrives as
// one input.
TEST_F(StandinTest, LinesArriveUnchangedInOrderEachAfterACaptionRead)
{
    attach();
    const QStringList lines{"(F:NEU) ", "(C:MENUINIT) ", "global ", "(vl-load-all \"start.lsp\") "};
    for (const QString &line : lines)
        EXPECT_TRUE(ACADSENDCOMMAND(line));
    EXPECT_EQ(m_cad->commandLines(), lines);
    EXPECT_EQ(globals().gcAcadCaption, Value("AutoCAD Map 2000i - [Drawing1.dwg]"));

    QStringList order;
    for (const QJsonObject &entry : m_cad->journal()) {
        const QString member = entry.value("member").toString();
        if (member == "Caption" || member == "SendCommand")
            order.append(member);
    }
    EXPECT_EQ(order, (QStringList{"Caption", "SendCommand", "Caption", "SendCommand", "Caption",
                                  "SendCommand", "Caption", "SendCommand"}));
    // The command line reads each as one input.
    for (const QJsonObject &entry : m_cad->calls("SendCommand"))
        EXPECT_EQ(entry.value("inputs").toArray().size(), 1);
}

TEST_F(StandinTest, ANameWithQuotesAndLineBreaksStaysInsideItsLispString)
{
    attach();
    // The name holds quotes, backslashes and a CRLF. Wrapped with lispString, it stays one
    // complete input whose only string equals the path.
    const QString path = "/Projekte/P1\\Plan1\") (command \"_erase\" \"_all\" \"\") (princ \"\r\nx\\\".dwg";

    ASSERT_TRUE(ACADSENDCOMMAND("(BR_MapAttach " + lispString(path) + ") "));
    const QJsonArray inputs = m_cad->calls("SendCommand").last().value("inputs").toArray();
    ASSERT_EQ(inputs.size(), 1);
    const QJsonObject input = inputs.first().toObject();
    EXPECT_TRUE(input.value("complete").toBool(true));
    EXPECT_EQ(input.value("strings").toArray(), QJsonArray{path});

    // Put in plainly, the same name ends the string and types a command of its own.
    ASSERT_TRUE(ACADSENDCOMMAND("(BR_MapAttach \"" + path + "\") "));
    // Spliced in without escaping, the same name splits into more than one input.
    EXPECT_GT(m_cad->calls("SendCommand").last().value("inputs").toArray().size(), 1);
}

TEST_F(StandinTest, WithoutAKnownVersionNothingIsSentButTheCaptionIsRead)
{
    attach();
    // With no known version, the Caption is still read and cached once, but nothing is sent and
    // the result is false.
    globals().gcAcadVersion.clear();
    EXPECT_FALSE(ACADSENDCOMMAND("(F:NEU) "));
    EXPECT_TRUE(m_cad->calls("SendCommand").isEmpty());
    EXPECT_EQ(m_cad->calls("Caption").size(), 1);
    EXPECT_EQ(globals().gcAcadCaption, Value("AutoCAD Map 2000i - [Drawing1.dwg]"));
}

TEST_F(StandinTest, ALineToABusyAutoCadIsSentOnceWhenItAnswers)
{
    attach();
    m_cad->application()->invoke("StandinBusy", {1});
    // While AutoCAD is busy the line is held back and delivered exactly once when AutoCAD answers.
    EXPECT_TRUE(ACADSENDCOMMAND("(F:NEU) "));
    EXPECT_EQ(m_cad->commandLines(), QStringList{"(F:NEU) "});
}
