/*
 * Converts between Windows-1252 bytes and Qt text one unit at a time: bytes below 0x80 and from
 * 0xA0 up equal their code points, and the 32 in between go through kHighControls both ways; it
 * also finds characters that cannot be encoded and words the refusal for tables.
 */
#include "platform/cp1252.h"

#include <array>

namespace platform {

namespace {

// Unicode code points of the bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char encodeOne(char16_t unit)
{
    // Code points equal to their byte pass through; others are searched for in the 32-entry table
    // and give 0x80 plus their position, or '?' when absent.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<char>(unit);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == unit)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

QString fromWindows1252(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x80 && value < 0xA0)
            text.append(QChar(kHighControls[value - 0x80]));
        else
            text.append(QChar(static_cast<char16_t>(value)));
    }
    return text;
}

QByteArray toWindows1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // a character outside the BMP is one '?', not two
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        bytes.append(encodeOne(ch.unicode()));
    }
    return bytes;
}

bool isWindows1252(QChar c)
{
    // '?' is checked first because encodeOne also returns '?' for every character it cannot hold.
    return c == u'?' || encodeOne(c.unicode()) != '?';
}

QString firstCharacterOutsideWindows1252(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isWindows1252(text.at(i)))
            continue;
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        return text.mid(i, pair ? 2 : 1).toString();
    }
    return {};
}

QString tableCharacterRefusal(QStringView character, const QString &field)
{
    // The field part carries its own trailing space, so the sentence has no double space when no
    // field is named.
    const QString where = field.isEmpty() ? QString() : QStringLiteral("im Feld %1 ").arg(field);
    return QStringLiteral("Das Zeichen „%1“ lässt sich %2in dieser Tabelle nicht speichern (sie ist in "
                          "Windows-1252 geschrieben).")
        .arg(character, where);
}

} // namespace platform
