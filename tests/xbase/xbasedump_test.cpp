/*
 * Runs the dump tool as a child process on a table built through WorkArea and checks its text
 * output and exit status. It first checks an intact table holding one deleted record, then the
 * same file after its first byte is overwritten.
 */
#include "tempdir.h"

#include "xbase/workarea.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace xbase;

// Runs the tool through the shell with stderr merged into stdout, so messages about a damaged
// table land in the returned text; status receives the exit code taken from pclose.
std::string dump(const std::string &arguments, int &status)
{
    std::string out;
    std::FILE *pipe = ::popen((std::string(BMV_XBASEDUMP) + " " + arguments + " 2>&1").c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    status = WEXITSTATUS(::pclose(pipe));
    return out;
}

TEST(XbaseDump, PrintsFieldsAndRecordsOrTheDamage)
{
    xbasetest::TempDir dir;
    const auto path = dir / "T.DBF";
    WorkArea::create(path, {{"NAME", 'C', 6, 0}, {"AMOUNT", 'N', 8, 2}, {"SINCE", 'D', 8, 0}, {"INFO", 'M', 10, 0}});
    {
        WorkArea area(path);
        area.appendBlank();
        area.put("NAME", std::string("Maß"));
        area.put("AMOUNT", 12.5);
        area.put("SINCE", Date{2002, 1, 31});
        area.put("INFO", std::string("Notiz"));
        // Deleting the record is what puts the asterisk after the record number in the expected
        // dump.
        area.deleteRecord();
    }
    int status = -1;
    const std::string out = dump(path.string(), status);
    EXPECT_EQ(status, 0);
    // AMOUNT starts at offset 7 because a record begins with one deletion-flag byte, followed by
    // the 6 bytes of NAME.
    EXPECT_NE(out.find("  AMOUNT     N   8  2  at 7\n"), std::string::npos) << out;
    // NAME is padded with blanks to its width, AMOUNT is shown with its 2 decimals and the date in
    // day.month.year order.
    EXPECT_NE(out.find("record 1 *\n  NAME: \"Maß   \"\n  AMOUNT: 12.50\n  SINCE: 31.01.2002\n  INFO: \"Notiz\"\n"),
              std::string::npos)
        << out;

    std::string bytes = xbasetest::readBytes(path);
    bytes[0] = 0x42; // no version of the family
    xbasetest::writeBytes(path, bytes);
    const std::string damaged = dump(path.string(), status);
    // Exit status 1 and a message at offset 0 show that the table is rejected at its first byte
    // rather than dumped.
    EXPECT_EQ(status, 1);
    EXPECT_NE(damaged.find("(offset 0): not a dBASE III or FoxPro table"), std::string::npos) << damaged;
}

} // namespace
