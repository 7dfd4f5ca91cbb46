#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace platform {

// Windows-1252, the encoding of the tables, INI files and text files the program shares
// with the Windows side. Qt offers it only through ICU, which a build may lack, so the
// 32 bytes 0x80..0x9F that differ from Latin-1 are mapped here by table.
//
// The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// control characters of the same value, as Windows does, so every byte sequence survives
// a round trip unchanged.

QString fromWindows1252(QByteArrayView bytes);

// Characters that Windows-1252 cannot hold become '?', as with Windows's own conversion.
QByteArray toWindows1252(QStringView text);

// Whether Windows-1252 holds the character (half of a surrogate pair: never).
bool isWindows1252(QChar c);

// The first character of `text` that Windows-1252 cannot hold, whole (a character outside the
// first 65,536 is both halves of its surrogate pair), or an empty text when every one fits.
QString firstCharacterOutsideWindows1252(QStringView text);

// Why a text with `character` cannot go into a table (into its field `field`, where one is
// named): the character quoted whole, in German.
QString tableCharacterRefusal(QStringView character, const QString &field = {});

} // namespace platform
