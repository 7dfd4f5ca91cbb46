#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// What German text looks like after its UTF-8 bytes were read as Latin-1 (each umlaut becomes
// two characters, the first an A with tilde): the first such sequence in `text`, or empty
// when there is none. The sequences are computed, so no source file has to spell them.
inline QString mojibakeIn(const QString &text)
{
    for (const QString &letter : QString::fromUtf8("äöüßÄÖÜ").split(QString(), Qt::SkipEmptyParts)) {
        const QString garbled = QString::fromLatin1(letter.toUtf8());
        if (text.contains(garbled))
            return garbled;
    }
    return {};
}

} // namespace testsupport
