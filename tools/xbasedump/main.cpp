// xbasedump TABLE [DBFCDX|DBFNTX]: prints a table's header, its fields and every record
// (deleted ones marked with '*'), one "NAME: value" line per field. A damaged file ends
// the dump with the error, its file and its offset.
#include "xbase/errors.h"
#include "xbase/workarea.h"

#include <cstdio>
#include <iostream>

namespace {

// Picks the format from the alternative the variant holds. Whatever is not text, number, logical
// or date is read as a DateTime, so any other alternative would throw from std::get.
std::string shown(const xbase::Field &field, const xbase::Value &value)
{
    if (const auto *text = std::get_if<std::string>(&value))
        return "\"" + *text + "\"";
    if (const auto *number = std::get_if<double>(&value)) {
        // %.*f prints every integer digit, so a large double needs far more room than its field
        // length.
        char buffer[400];
        // N and F fields keep their declared decimal count. Other numeric types get up to 15
        // significant digits.
        if (field.type == 'N' || field.type == 'F')
            std::snprintf(buffer, sizeof buffer, "%.*f", field.decimals, *number);
        else
            std::snprintf(buffer, sizeof buffer, "%.15g", *number);
        return buffer;
    }
    if (const auto *logical = std::get_if<bool>(&value))
        return *logical ? ".T." : ".F.";
    if (const auto *date = std::get_if<xbase::Date>(&value))
        return date->toGerman();
    const auto &stamp = std::get<xbase::DateTime>(value);
    // Milliseconds are cut to whole seconds. For example, 45296789 ms gives 45296 s, which prints
    // as 12:34:56.
    const std::uint32_t s = stamp.millisecondsOfDay / 1000;
    char time[32];
    std::snprintf(time, sizeof time, " %02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return stamp.date.toGerman() + time;
}

void dump(const char *path, xbase::Driver driver)
{
    // Keeps deleted records in the goTop/skip walk so they can be printed and marked.
    xbase::setDeletedHidden(false);
    xbase::WorkArea area(path, {xbase::Sharing::Shared, xbase::Access::ReadOnly, driver});
    const xbase::TableHeader &h = area.header();
    std::printf("%s\nversion 0x%02X, last change %s, %u records, header %u bytes, record %u bytes, "
                "language driver 0x%02X\n",
                area.path().c_str(), h.version, h.lastChange.toGerman().c_str(), h.recordCount, h.headerLength,
                h.recordLength, h.languageDriver);
    for (const xbase::Field &f : area.fields())
        std::printf("  %-10s %c %3u %2u  at %u\n", f.name.c_str(), f.type, f.length, f.decimals, f.offset);
    for (area.goTop(); !area.eof(); area.skip()) {
        std::printf("record %u%s\n", area.recNo(), area.deleted() ? " *" : "");
        // get() takes a 1-based field position, while fields() is indexed from 0.
        for (std::size_t pos = 1; pos <= area.fieldCount(); ++pos) {
            const xbase::Field &f = area.fields()[pos - 1];
            std::printf("  %s: %s\n", f.name.c_str(), shown(f, area.get(pos)).c_str());
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: xbasedump TABLE [DBFCDX|DBFNTX]\n";
        // Exit code 2 means bad usage and 1 means a failed dump.
        return 2;
    }
    try {
        dump(argv[1], argc == 3 ? xbase::driverFromName(argv[2]) : xbase::Driver::Dbfcdx);
    } catch (const std::exception &e) {
        // Flushes the records already printed so they appear before the error message.
        std::fflush(stdout);
        std::cerr << "xbasedump: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
