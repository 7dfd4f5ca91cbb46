#pragma once

// The table of the index stress test, shared by the test and its writer program: its
// structure, its four tags, a record's state as the writers log it and the key each tag must
// hold for it, worked out here without the library's expression code.
//
// Log lines of the writer (one a line, each written whole once its step is done):
//   try <STATE>          a change is about to be committed (recno 0: an append)
//   ok <STATE>           that change is committed; the state is the record as it now is
//   fail <RECNO>|<WHAT>  a change or a reopen failed with this message
//   done                 every operation ran
// A state is RECNO|DELETED|ID|CODE|NUM|STATUS|LONGTXT|NOTE with trailing blanks cut (NOTE, a
// memo, never holds "|" or a line break).

#include "xbase/cdx.h"
#include "xbase/field.h"
#include "xbase/workarea.h"

#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace xbasetest::stress {

// Records of one writer have ids owner * kIdsPerOwner + 1 ...; the owner of the writer in
// slot s of round r is r * kMaxWriters + s + 1, so the writers of one slot in later rounds
// carry on with the records of that slot's earlier writers.
constexpr long kIdsPerOwner = 100000;
constexpr long kMaxWriters = 4;
constexpr std::size_t kLongWidth = 200;

inline std::vector<xbase::Field> structure()
{
    return {{"ID", 'N', 10, 0},
            {"CODE", 'C', 10, 0},
            {"NUM", 'N', 6, 0},
            {"STATUS", 'C', 1, 0},
            {"LONGTXT", 'C', std::uint8_t(kLongWidth), 0},
            {"NOTE", 'M', 10, 0}};
}

// CODE: short keys shared by many records; ID: one key per record; LONGKEY: 200-byte keys
// with long common beginnings; ACTIVE: a FOR condition that records enter and leave.
inline std::vector<xbase::TagDefinition> tags()
{
    return {{"CODE", "UPPER(CODE)", "", false, false},
            {"ID", "STR(ID,10)", "", false, false},
            {"LONGKEY", "LONGTXT", "", false, false},
            {"ACTIVE", "CODE+STR(NUM,6)", "STATUS <> 'X'", false, false}};
}

inline long ownerOf(long id) { return id / kIdsPerOwner; }
inline long slotOf(long id) { return (ownerOf(id) - 1) % kMaxWriters; }

inline std::string trimmedRight(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

inline std::size_t characters(const std::string &utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Text of `width` characters (UTF-8 in, so umlauts count once).
inline std::string padded(const std::string &utf8, std::size_t width)
{
    const std::size_t count = characters(utf8);
    return count >= width ? utf8 : utf8 + std::string(width - count, ' ');
}

// 150 to 200 characters: a long beginning shared by many, then words drawn at random, so that
// keys differ early and a leaf holds only a few of them.
inline std::string randomLongText(std::mt19937 &random)
{
    static const char *const beginnings[] = {"Bebauungsplan Nr. 17 Grünfläche am Mühlbach, ",
                                             "Flächennutzungsplan Änderung 4, "};
    static const char *const words[] = {"Wohngebiet", "Mischgebiet", "Grünzug", "Straße", "Ost",        "West",
                                        "Nord",       "Süd",         "Baufeld", "Teil",   "Spielplatz", "Lärmschutz"};
    const std::size_t length = 150 + random() % 51;
    std::string text = beginnings[random() % 2];
    while (characters(text) < length) {
        text += words[random() % 12];
        text += ' ';
    }
    std::size_t end = 0; // where character length + 1 begins
    for (std::size_t kept = 0; end < text.size(); ++end)
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && kept++ == length)
            break;
    return trimmedRight(text.substr(0, end));
}

// A memo of one to about 1,300 bytes, so that a change makes it shorter or longer across
// memo blocks, and a record that showed another record's memo would be seen.
inline std::string randomNote(long id, std::mt19937 &random)
{
    std::string note = "Notiz " + std::to_string(id) + ':';
    for (std::size_t words = random() % 160; words > 0; --words)
        note += " Wort" + std::to_string(random() % 100);
    return note;
}

inline std::string numberText(long value, std::size_t width)
{
    const std::string digits = std::to_string(value);
    return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

struct Record
{
    std::uint32_t recno = 0;
    bool deleted = false;
    long id = 0;
    std::string code;
    long num = 0;
    char status = 'A';
    std::string longText; // UTF-8
    std::string note;

    friend bool operator==(const Record &, const Record &) = default;

    std::string encode() const
    {
        return std::to_string(recno) + '|' + (deleted ? "1" : "0") + '|' + std::to_string(id) + '|' + code + '|'
            + std::to_string(num) + '|' + status + '|' + longText + '|' + note;
    }

    static std::optional<Record> decode(const std::string &text)
    {
        std::vector<std::string> parts;
        std::istringstream in(text);
        for (std::string part; std::getline(in, part, '|');)
            parts.push_back(part);
        if (parts.size() == 7) // an empty NOTE leaves no last part
            parts.emplace_back();
        if (parts.size() != 8 || parts[5].size() != 1)
            return std::nullopt;
        try {
            return Record{std::uint32_t(std::stoul(parts[0])), parts[1] == "1", std::stol(parts[2]), parts[3],
                          std::stol(parts[4]), parts[5][0], parts[6], parts[7]};
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }

    // The record the area stands on.
    static Record read(const xbase::WorkArea &area)
    {
        const auto text = [&](const char *field) { return trimmedRight(std::get<std::string>(area.get(field))); };
        const std::string status = text("STATUS");
        return Record{area.recNo(),
                      area.deleted(),
                      long(std::get<double>(area.get("ID"))),
                      text("CODE"),
                      long(std::get<double>(area.get("NUM"))),
                      status.empty() ? ' ' : status[0],
                      text("LONGTXT"),
                      std::get<std::string>(area.get("NOTE"))};
    }

    void write(xbase::WorkArea &area) const
    {
        area.put("ID", double(id));
        area.put("CODE", code);
        area.put("NUM", double(num));
        area.put("STATUS", std::string(1, status));
        area.put("LONGTXT", longText);
        area.put("NOTE", note);
    }

    // The key tag `tag` (an index into tags()) holds for this record, or nothing when its
    // FOR condition leaves the record out. UTF-8, padded to the key's width.
    std::optional<std::string> key(std::size_t tag) const
    {
        switch (tag) {
        case 0: {
            std::string upper = padded(code, 10);
            for (char &c : upper)
                if (c >= 'a' && c <= 'z')
                    c = char(c - 'a' + 'A');
            return upper;
        }
        case 1:
            return numberText(id, 10);
        case 2:
            return padded(longText, kLongWidth);
        default:
            if (status == 'X')
                return std::nullopt;
            return padded(code, 10) + numberText(num, 6);
        }
    }
};

} // namespace xbasetest::stress
