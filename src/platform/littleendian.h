#pragma once

// Numbers appended to a byte buffer low byte first, as the RIFF, help-file and drawing
// preview formats the program writes store them.

#include <QByteArray>
#include <QtEndian>

namespace platform {

template <class Number>
void appendLittleEndian(QByteArray &out, Number value)
{
    char bytes[sizeof(Number)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(Number));
}

} // namespace platform
