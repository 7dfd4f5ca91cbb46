#include "demohelpfile.h"

#include "platform/cp1252.h"
#include "platform/littleendian.h"

#include <QtEndian>

#include <algorithm>

// Layout of the container (all numbers little-endian):
//   header   0x60 bytes  "ITSF", version 3, the places of the directory and the content
//   section  0x18 bytes  0x01FE and the file's size
//   "ITSP"   0x54 bytes  directory header: one listing chunk, no index chunks
//   "PMGL"   chunk       entries: name, content section, offset, length (ENCINT numbers)
//   content             the pages one after the other (section 0: uncompressed)

namespace {

constexpr int chunkSize = 0x1000;
constexpr int itsfSize = 0x60;
constexpr int headerSectionSize = 0x18;
constexpr int itspSize = 0x54;
constexpr quint32 germanLanguage = 0x0407;

void add32(QByteArray &out, quint32 value) { platform::appendLittleEndian(out, value); }
void add64(QByteArray &out, quint64 value) { platform::appendLittleEndian(out, value); }

// Variable-length number: 7 bits a byte, most significant first, high bit on all but the last.
void addEncInt(QByteArray &out, quint64 value)
{
    QByteArray bytes(1, char(value & 0x7F));
    while ((value >>= 7) != 0)
        bytes.prepend(char(0x80 | (value & 0x7F)));
    out.append(bytes);
}

void addGuid(QByteArray &out, const char *bytes) { out.append(bytes, 16); }

// {7C01FD10-7BAA-11D0-9E0C-00A0C922E6EC} and {7C01FD11-...}, {5D02926A-212E-11D0-9DF9-00A0C922E6EC},
// in their stored byte order.
const char itsfGuid1[] = "\x10\xFD\x01\x7C\xAA\x7B\xD0\x11\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC";
const char itsfGuid2[] = "\x11\xFD\x01\x7C\xAA\x7B\xD0\x11\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC";
const char itspGuid[] = "\x6A\x92\x02\x5D\x2E\x21\xD0\x11\x9D\xF9\x00\xA0\xC9\x22\xE6\xEC";

// "#SYSTEM": version 3, then records of code, length and data: 2 the default topic, 3 the title.
QByteArray systemEntry(const QString &title, const QString &defaultTopic)
{
    QByteArray out;
    add32(out, 3);
    const auto record = [&out](quint16 code, QByteArray text) {
        text.append('\0');
        platform::appendLittleEndian(out, code);
        platform::appendLittleEndian(out, quint16(text.size()));
        out.append(text);
    };
    record(2, platform::toWindows1252(defaultTopic.mid(1)));
    record(3, platform::toWindows1252(title));
    return out;
}

} // namespace

QByteArray compiledHelpFile(const QString &title, const QList<HelpPage> &pages)
{
    QList<HelpPage> entries = pages;
    entries.append({QStringLiteral("/#SYSTEM"), systemEntry(title, pages.value(0).name)});
    // The directory lists names in the order of their lower-case spelling.
    std::sort(entries.begin(), entries.end(),
              [](const HelpPage &a, const HelpPage &b) { return a.name.toLower() < b.name.toLower(); });

    QByteArray listing;
    QByteArray content;
    addEncInt(listing, 1);
    listing.append('/');
    for (int i = 0; i < 3; ++i)
        addEncInt(listing, 0); // the root folder: section 0, no bytes
    for (const HelpPage &entry : std::as_const(entries)) {
        const QByteArray name = entry.name.toUtf8();
        addEncInt(listing, quint64(name.size()));
        listing.append(name);
        addEncInt(listing, 0);
        addEncInt(listing, quint64(content.size()));
        addEncInt(listing, quint64(entry.bytes.size()));
        content.append(entry.bytes);
    }
    constexpr int chunkHeader = 0x14;
    constexpr int quickRef = 2; // the entry count at the chunk's end
    if (listing.size() > chunkSize - chunkHeader - quickRef)
        return {};

    QByteArray chunk("PMGL");
    add32(chunk, quint32(chunkSize - chunkHeader - listing.size()));
    add32(chunk, 0);
    add32(chunk, 0xFFFFFFFF); // no previous chunk
    add32(chunk, 0xFFFFFFFF); // no next chunk
    chunk.append(listing);
    chunk.append(chunkSize - chunk.size(), '\0');
    qToLittleEndian(quint16(entries.size() + 1), chunk.data() + chunkSize - quickRef);

    QByteArray directory("ITSP");
    for (const quint32 value : {1u, quint32(itspSize), 0x0Au, quint32(chunkSize), 2u, 1u})
        add32(directory, value); // version, header size, ?, chunk size, density, depth
    for (const quint32 value : {0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 1u, 0xFFFFFFFFu, germanLanguage})
        add32(directory, value); // no index root, first listing chunk, ?, chunks, ?, language
    addGuid(directory, itspGuid);
    for (const quint32 value : {quint32(itspSize), 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu})
        add32(directory, value);
    directory.append(chunk);

    const quint64 directoryOffset = itsfSize + headerSectionSize;
    const quint64 contentOffset = directoryOffset + quint64(directory.size());
    const quint64 fileSize = contentOffset + quint64(content.size());

    QByteArray file("ITSF");
    for (const quint32 value : {3u, quint32(itsfSize), 1u, 0u, germanLanguage})
        add32(file, value); // version, header size, ?, time stamp, language
    addGuid(file, itsfGuid1);
    addGuid(file, itsfGuid2);
    add64(file, itsfSize);
    add64(file, headerSectionSize);
    add64(file, directoryOffset);
    add64(file, quint64(directory.size()));
    add64(file, contentOffset);

    add32(file, 0x01FE);
    add32(file, 0);
    add64(file, fileSize);
    add32(file, 0);
    add32(file, 0);

    file.append(directory);
    file.append(content);
    return file;
}
