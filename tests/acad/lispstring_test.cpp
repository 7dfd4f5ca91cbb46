/*
 * Checks that lispString wraps text in double quotes and escapes backslashes, quotes, CR, LF and
 * tabs, while other control characters become three-digit octal escapes; non-ASCII letters pass
 * through unchanged.
 */
#include "acad/acadsendcommand.h"

#include <gtest/gtest.h>

TEST(LispString, QuotesTheTextAndEscapesWhatCouldEndIt)
{
    const struct
    {
        QString text;
        QString literal;
    } cases[] = {
        {"", R"("")"},
        {"Plan1", R"("Plan1")"},
        {"Grünfläche Süd", R"("Grünfläche Süd")"},
        {R"(C:\PROJEKTE\P1\ZEICHN\PLAN1.DWG)", R"("C:\\PROJEKTE\\P1\\ZEICHN\\PLAN1.DWG")"},
        {R"(Plan "A")", R"("Plan \"A\"")"},
        {"a\r\nb\tc", R"("a\r\nb\tc")"},
        {QString("x") + QChar(1) + QChar(0x1b) + QChar(0x7f), R"("x\001\033\177")"},
        {R"(\")", R"("\\\"")"},   // an escaped quote cannot be forged from a trailing backslash
    };
    for (const auto &c : cases)
        EXPECT_EQ(acad::lispString(c.text), c.literal) << c.text.toStdString();
}
