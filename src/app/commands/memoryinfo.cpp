/*
 * Builds the memory information box from three parts: a build number made from the dates of two
 * program files, heap figures from glibc's mallinfo2, and a text that joins them. SHOWMEMORY shows
 * that box first and then calls maker::FreeMemory.
 */
#include "app/commands/memoryinfo.h"

#include "app/commands/folders.h"
#include "maker/mydir.h"
#include "maker/system.h"
#include "platform/messageservice.h"

#include <malloc.h>

namespace app::commands {

namespace {

QString fileDatePart(const QString &folder, const QString &name, const QString &missing)
{
    const QString base = withSlash(folder);
    const QList<maker::MyDirEntry> entries = maker::MyDir(base + name);
    // Only exactly one match yields a date; no match, or several matches if the name works as a
    // mask, gives the fallback. For example, a date of 3 March 2021 gives "03032021", so a missing
    // EXE yields "15.03032021.000".
    if (entries.size() != 1)
        return missing;
    return entries.first().date.toString(QStringLiteral("ddMMyyyy"));
}

} // namespace

QString internalBuildNumber(const QString &programFolder, const QString &workDirectory)
{
    return QStringLiteral("15.") + fileDatePart(programFolder, QStringLiteral("BRNT14.ARX"), QStringLiteral("000"))
           + u'.' + fileDatePart(workDirectory, QStringLiteral("BRNT14.EXE"), QStringLiteral("000"));
}

MemoryFigures currentMemoryFigures()
{
    const struct mallinfo2 info = mallinfo2();
    MemoryFigures figures;
    figures.freeBytes = static_cast<qint64>(info.fordblks);
    // keepcost is the releasable space at the top of the heap, which the header describes as the
    // block that can grow in one piece.
    figures.largestFreeBlock = static_cast<qint64>(info.keepcost);
    // The used figure adds the bytes in mmap-allocated blocks (hblkhd) to the bytes allocated in
    // the arena (uordblks).
    figures.usedBytes = static_cast<qint64>(info.uordblks + info.hblkhd);
    return figures;
}

QString memoryInformationText(const QString &buildNumber, const MemoryFigures &figures)
{
    return QStringLiteral("Brelvane Morvellian 5 (interner Build: ") + buildNumber + QStringLiteral(")\r\n")
           + QStringLiteral("Freier dynamischer Speicher: ") + QString::number(figures.freeBytes) + QStringLiteral("\r\n")
           + QStringLiteral("Größter zusammenhängender Speicherblock: ") + QString::number(figures.largestFreeBlock)
           + QStringLiteral("\r\n") + QStringLiteral("Benutzter dynamischer Speicher: ") + QString::number(figures.usedBytes);
}

void SHOWMEMORY(const QString &programFolder, const QString &workDirectory, QObject *owner)
{
    platform::MessageBoxRequest box;
    box.caption = QStringLiteral("Speicherinformationen");
    box.text = memoryInformationText(internalBuildNumber(programFolder, workDirectory), currentMemoryFigures());
    box.icon = platform::MessageIcon::Information;
    box.owner = owner;
    platform::messageService().showMessage(box);
    // FreeMemory runs only after the box has been shown, so the figures in it describe the heap
    // before the release.
    maker::FreeMemory();
}

} // namespace app::commands
