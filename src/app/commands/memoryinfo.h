#pragma once

#include <QString>

class QObject;

namespace app::commands {

// The internal build number: "15." and the date of BRNT14.ARX in the program folder as
// eight digits (ddMMyyyy), else "15.000"; then "." and the date of BRNT14.EXE in the work
// directory the same way, else ".000".
QString internalBuildNumber(const QString &programFolder, const QString &workDirectory);

// Figures of the heap as glibc's allocator keeps it, in bytes.
struct MemoryFigures
{
    qint64 freeBytes = 0;         // free in the heap
    qint64 largestFreeBlock = 0;  // the free top of the heap, which can grow in one piece
    qint64 usedBytes = 0;         // in use
};
MemoryFigures currentMemoryFigures();

QString memoryInformationText(const QString &buildNumber, const MemoryFigures &figures);

// SHOWMEMORY: the box "Speicherinformationen", then hands free heap memory back.
void SHOWMEMORY(const QString &programFolder, const QString &workDirectory, QObject *owner = nullptr);

} // namespace app::commands
