/*
 * Asks the user for import and export files and checks each answer before anything is written;
 * every box is a warning of the platform message service, built by ask. askImportFile wants an
 * existing file that fits on the destination's disk. askExportFile reopens the file dialog until
 * the answer passes the program-table check, every replace question and the free-space check, or
 * the user gives up. ExportQuestions supplies the normalising, the list of files written and the
 * bytes needed.
 */
#include "catalog/exportdialogs.h"

#include "catalog/objectprofiles.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"

#include <QFileInfo>
#include <QWidget>
#include <QStorageInfo>

namespace catalog {

namespace {

platform::MessageResult ask(QWidget *owner, const QString &caption, const QString &text,
                            platform::MessageButtons buttons, int defaultButton)
{
    platform::MessageBoxRequest box;
    box.caption = caption;
    box.text = text;
    box.icon = platform::MessageIcon::Warning;
    box.buttons = buttons;
    box.defaultButton = defaultButton;
    box.owner = owner;
    return platform::messageService().showMessage(box);
}

} // namespace

std::optional<qint64> freeSpaceFor(const QString &file)
{
    // Space is measured on the disk of the file's folder; an invalid or unready volume gives no
    // number, and the callers then skip the space check.
    const QStorageInfo disk(QFileInfo(file).absolutePath());
    if (!disk.isValid() || !disk.isReady())
        return std::nullopt;
    return disk.bytesAvailable();
}

void warnBox(QWidget *owner, const QString &caption, const QString &text)
{
    ask(owner, caption, text, platform::MessageButtons::Ok, 1);
}

QString askImportFile(QWidget *owner, const ui::FileDialog &dialog, const QString &caption, const QString &filter,
                      const QString &destination)
{
    ui::FileDialogRequest request;
    request.save = false;
    request.caption = caption;
    request.filters = {filter};
    const QString file = dialog(owner, request).file;
    // A cancelled dialog (empty file) or a file that does not exist gives an empty answer.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return {};
    // The bytes free at the destination are compared with the size of the file: 10 MB free and a
    // 12 MB file refuse the import.
    if (const auto free = freeSpaceFor(destination); free && *free < QFileInfo(file).size()) {
        warnBox(owner, QStringLiteral("Objektdaten importieren"),
                QStringLiteral("Auf dem gewählten Datenträger steht nicht genügend Speicherplatz zur Verfügung."));
        return {};
    }
    return file;
}

ui::FileDialogAnswer askExportFile(QWidget *owner, const ui::FileDialog &dialog, const ui::FileDialogRequest &request,
                                   const ExportQuestions &questions)
{
    for (;;) {
        ui::FileDialogAnswer answer = dialog(owner, request);
        // Normalising comes before the empty test, so a normaliser that keeps empty empty, as
        // designationFileName does, lets a cancel end the loop.
        if (questions.normalise)
            answer.file = questions.normalise(answer.file);
        if (answer.file.isEmpty())
            return {};
        // Without writtenFiles only the chosen file itself is checked.
        const QStringList written = questions.writtenFiles ? questions.writtenFiles(answer) : QStringList{answer.file};
        QString unreadableList;
        if (const QString own = programTableAmong(written, &unreadableList); !own.isEmpty()) {
            warnBox(owner, questions.replaceCaption, programTableRefusal(own, unreadableList));
            // A refusal shows its reason and reopens the dialog instead of ending the choice.
            continue;
        }
        bool chooseAgain = false;
        for (const QString &file : written) {
            // Existence is tested on the resolved path, which the question also names.
            const QString existing = platform::resolvePath(file);
            if (!QFileInfo::exists(existing))
                continue;
            const auto replace = ask(owner, questions.replaceCaption,
                                     QStringLiteral("Dieser Ordner enthält bereits eine Datei namens ") + existing
                                         + QStringLiteral(".") + QStringLiteral("\r\n")
                                         + QStringLiteral("Soll die vorhandene Datei ersetzt werden?"),
                                     platform::MessageButtons::YesNoCancel, 2);
            // Cancel ends the whole choice and No reopens the dialog; Yes goes on to the next
            // file, so each existing file is asked about.
            if (replace == platform::MessageResult::Cancel)
                return {};
            if (replace == platform::MessageResult::No) {
                chooseAgain = true;
                break;
            }
        }
        if (chooseAgain)
            continue;
        // The chosen file's disk must hold questions.needed bytes; Yes reopens the dialog, any
        // other answer ends without a file.
        if (const auto free = freeSpaceFor(answer.file); free && *free < questions.needed) {
            const auto other = ask(owner, questions.spaceCaption,
                                   QStringLiteral("Auf dem gewählten Datenträger steht nicht genügend Speicherplatz "
                                                  "zur Verfügung.\r\nWollen Sie einen anderen Datenträger wählen?"),
                                   platform::MessageButtons::YesNo, 1);
            if (other == platform::MessageResult::Yes)
                continue;
            return {};
        }
        return answer;
    }
}

} // namespace catalog
