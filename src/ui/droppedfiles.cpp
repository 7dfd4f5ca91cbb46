/*
 * Sends file names from the shell on: a dropped name is checked for an existing file first, then a
 * DBF name reaches the caller's `open` callback and any other name gets an error box.
 */
#include "ui/droppedfiles.h"

#include "platform/messageservice.h"
#include "platform/pathresolver.h"

#include <QFileInfo>

namespace ui {

bool isDbfFileName(const QString &fileName)
{
    // The size test keeps right(4) meaningful; "a.dbf" passes, and so does ".dbf" alone, since its
    // size is 4.
    return fileName.size() > 3 && fileName.right(4).toUpper() == QLatin1String(".DBF");
}

void DOOPENFILE(const QString &fileName, QObject *owner, const std::function<void(const QString &)> &open)
{
    if (isDbfFileName(fileName)) {
        open(fileName);
        return;
    }
    platform::MessageBoxRequest box;
    box.caption = QStringLiteral("File Open Error");
    box.text = QStringLiteral("Cannot open ") + fileName + QStringLiteral(" - Not a DBF file");
    box.icon = platform::MessageIcon::None;
    box.buttons = platform::MessageButtons::Ok;
    box.owner = owner;
    platform::messageService().showMessage(box);
}

void DROP(const QStringList &fileNames, QObject *owner, const std::function<void(const QString &)> &open)
{
    for (const QString &fileName : fileNames) {
        // Existence is tested on the resolved path, but the name as given is what goes on to
        // DOOPENFILE and `open`.
        if (QFileInfo(platform::resolvePath(fileName)).isFile())
            DOOPENFILE(fileName, owner, open);
    }
}

} // namespace ui
