/*
 * Passes the export and template requests to an optional bridge object, and inserts the drawings
 * of a folder as blocks into the CAD application's active document. WRITE2TB asks for the password
 * before it checks for the bridge, so a blank answer ends the request even when no bridge exists.
 * CREATETBPROTOTYP first asks for confirmation, then takes the connected application and its
 * active document, and sends one insert command line per DWG file. It saves the document only
 * after every line was sent.
 */
#include "projects/topobase.h"

#include "acad/acadglobals.h"
#include "acad/acadsendcommand.h"
#include "core/topobasebridge.h"
#include "maker/mydir.h"
#include "platform/automation/error.h"
#include "platform/automation/object.h"
#include "platform/messageservice.h"

namespace projects {

void WRITE2TB(TopobaseBridge *bridge, QObject *owner, const QString &workDirectory,
              const std::function<QString()> &askPassword)
{
    const QString password = askPassword();
    // Only the blank check uses the trimmed text; the bridge receives the password exactly as
    // typed.
    if (password.trimmed().isEmpty())
        return;
    if (!bridge) {
        core::tellTopobaseBridgeMissing();
        return;
    }
    bridge->showExportDialog(owner, password, workDirectory);
}

void TBDWT(TopobaseBridge *bridge, const QString &gfkFolder)
{
    if (!bridge) {
        core::tellTopobaseBridgeMissing();
        return;
    }
    bridge->createTemplate(gfkFolder);
}

QString prototypeInsertLine(const QString &fileName)
{
    using acad::lispString;
    // The fixed answers are the insertion point 0,0,0, then the scale factors 1 and 1 and the
    // rotation 0 as bare numbers; only the command, the file name and the point go through
    // lispString.
    QString line = QStringLiteral("(Command ") + lispString(QStringLiteral("_insert")) + u' ' + lispString(fileName) + u' '
                   + lispString(QStringLiteral("0,0,0")) + QStringLiteral(" 1 1 0");
    // The insert command's remaining prompts are answered with empty input.
    for (int prompt = 0; prompt < 6; ++prompt)
        line += u' ' + lispString(QString());
    return line + QStringLiteral(") ");
}

bool CREATETBPROTOTYP(const QString &gfkFolder)
{
    // The trailing slash lets folder plus a listed bare name form a full path, both for the
    // listing mask and for the failure message.
    const QString folder = gfkFolder.endsWith(u'/') ? gfkFolder : gfkFolder + u'/';
    platform::MessageBoxRequest question;
    question.caption = QStringLiteral("TB-Brelvane Prototyp-Zeichnung erstellen");
    question.text = QStringLiteral("Diese Funktion öffnet\r\nsämtliche Zeichnungen aus dem Verzeichnis ") + folder
                    + QStringLiteral("\r\n") + QStringLiteral("und fügt diese als Block in die aktuelle Zeichnungsdatenbank ein!");
    question.icon = platform::MessageIcon::Information;
    question.buttons = platform::MessageButtons::OkCancel;
    if (platform::messageService().showMessage(question) != platform::MessageResult::Ok)
        return false;

    // Without a connection or an active document the request throws to the caller rather than
    // showing a box.
    const std::shared_ptr<platform::automation::Object> acadApplication = acad::globals().goAcad;
    if (!acadApplication)
        throw platform::automation::AutomationError(platform::automation::AutomationError::Kind::NotRunning,
                                                    QStringLiteral("Das Programm ist mit keinem AutoCAD verbunden."));
    const std::shared_ptr<platform::automation::Object> document =
        acadApplication->get(QStringLiteral("ActiveDocument")).object();
    if (!document)
        throw platform::automation::AutomationError(platform::automation::AutomationError::Kind::MemberFailed,
                                                    QStringLiteral("AutoCAD hat keine aktive Zeichnung."));
    // The insert line gets the bare listed name, not the full path.
    for (const maker::MyDirEntry &drawing : maker::MyDir(folder + QLatin1String("*.DWG"))) {
        try {
            document->invoke(QStringLiteral("SendCommand"), {prototypeInsertLine(drawing.name)});
        } catch (const platform::automation::AutomationError &) {
            // The request ends here; the planner learns which drawing stopped it.
            platform::MessageBoxRequest failed;
            failed.caption = question.caption;
            failed.text = QStringLiteral("Ich konnte die Zeichnung ") + folder + drawing.name
                          + QStringLiteral(" nicht als Block einfügen!\r\n")
                          + QStringLiteral("Die folgenden Zeichnungen sind nicht eingefügt, ")
                          + QStringLiteral("die aktuelle Zeichnung ist nicht gespeichert.");
            failed.icon = platform::MessageIcon::Warning;
            platform::messageService().showMessage(failed);
            return false;
        }
    }
    // Reached only when every insert line was sent; an error from saving propagates to the caller.
    document->invoke(QStringLiteral("Save"), {});
    // Every path that does not throw answers false, whether cancelled, failed or saved.
    return false;
}

} // namespace projects
