/*
 * Drives AutoCAD for the drawings page: it builds the file name of a new drawing, loads the raster
 * add-on chosen in the Extras registry settings, opens DWG, DXF and TCD files, creates drawings
 * from a template and attaches drawings to Map. Commands go out as LISP lines through
 * ACADSENDCOMMAND. openDrawing and createDrawing both load the raster module first and end with
 * "br ". Each turns a std::exception into a warning box whose text comes from
 * drawingStartErrorText.
 */
#include "projects/drawingcommands.h"

#include "projects/folderfiles.h"

#include "acad/acadaccess.h"
#include "acad/acaddrawing.h"
#include "acad/acadglobals.h"
#include "acad/acadsendcommand.h"
#include "acad/newdrawing.h"
#include "acad/toplevelwindows.h"
#include "maker/registry.h"
#include "platform/messageservice.h"

#include <QFileInfo>

#include <stdexcept>

namespace projects {

namespace {

const QString extrasKey = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras");
const QString drawingCaption = QStringLiteral("Zeichnung bearbeiten!");

// Each backslash becomes two, so "C:\Add\x.arx" becomes "C:\\Add\\x.arx"; rasterModule passes its
// result through this before it reaches ACADCALL.
QString doubledBackslashes(QString text)
{
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

void warn(const QString &text, QObject *owner)
{
    platform::MessageBoxRequest box;
    box.caption = drawingCaption;
    box.text = text;
    box.icon = platform::MessageIcon::Warning;
    box.owner = owner;
    platform::messageService().showMessage(box);
}

// The DXF file imported into a new drawing, saved under the drawing's name.
void importDxf(const QString &file, QObject *owner)
{
    QString drawing = file;
    // This is only called for names ending in ".DXF" (any case), so the last four characters are
    // always the extension: "D:/p/plan.dxf" becomes "D:/p/plan.DWG".
    drawing.replace(drawing.size() - 4, 4, QStringLiteral(".DWG"));
    drawing = fileInFolder(QFileInfo(drawing).path(), QFileInfo(drawing).fileName());
    // The user is asked only when the DWG already exists; a refusal lets the import go on but
    // leaves save false.
    const bool save = !QFileInfo::exists(drawing) || confirmOverwrite(drawing, file, owner);
    // Without a new drawing the import would go into whatever drawing AutoCAD shows.
    if (!acad::ACADNEW())
        throw std::runtime_error("AutoCAD hat keine neue Zeichnung angelegt");
    acad::ACADSENDCOMMAND(QStringLiteral("(command ") + acad::lispString(QStringLiteral("_dxfin")) + u' ' +
                          acad::lispString(file) + QStringLiteral(") "));
    acad::ACADSENDCOMMAND(QStringLiteral("(command \"_zoom\" \"_e\") "));
    if (save) {
        const auto &application = acad::globals().goAcad;
        // With no application object or no active document, the imported drawing stays unsaved and
        // the exception reaches openDrawing's catch.
        const auto document = application ? application->get(QStringLiteral("ActiveDocument")).object() : nullptr;
        if (!document)
            throw std::runtime_error("AutoCAD hat keine aktive Zeichnung");
        document->invoke(QStringLiteral("SaveAs"), {drawing});
    }
    acad::ACADSENDCOMMAND(QStringLiteral("global "));
}

} // namespace

QString newDrawingFile(const QString &folder, const QString &enteredName)
{
    // drawingNameWarning answering true means the name was refused, and the empty result stands
    // for no file.
    if (acad::drawingNameWarning(enteredName))
        return {};
    QString name = enteredName.trimmed();
    // Comparing the upper-cased last four characters ignores case: "Plan.dwg" stays as it is, and
    // "Plan" becomes "Plan.DWG".
    if (!name.right(4).toUpper().endsWith(QLatin1String(".DWG")))
        name += QStringLiteral(".DWG");
    return fileInFolder(folder, name);
}

QString rasterModule()
{
    if (maker::RegistryReadInt(maker::HKEY_CURRENT_USER, extrasKey, QStringLiteral("Zusatz-Rasterladen")) != 1)
        return {};
    const QString program =
        maker::RegistryReadString(maker::HKEY_CURRENT_USER, extrasKey, QStringLiteral("Zusatz-Rasterprogramm"));
    QString module;
    // "Autodesk" is tested first, so a program naming both takes the CADOverlay value; a program
    // naming neither leaves module empty.
    if (program.contains(QLatin1String("Autodesk")))
        module = maker::RegistryReadString(maker::HKEY_CURRENT_USER, extrasKey, QStringLiteral("Zusatz-CADOverlay"));
    else if (program.contains(QLatin1String("Tessel")))
        module = maker::RegistryReadString(maker::HKEY_CURRENT_USER, extrasKey, QStringLiteral("Zusatz-CADRaster"));
    return doubledBackslashes(module);
}

void LOADRASTER()
{
    const QString module = rasterModule();
    if (!module.isEmpty())
        acad::ACADCALL(acad::AcadCall::LOADARX, {module});
}

bool openDrawing(const QString &file, QObject *owner)
{
    try {
        LOADRASTER();
        acad::ACADSETPROP(acad::AcadProperty::VISIBLE, true);
        const QString upper = file.toUpper();
        // The test is contains, not endsWith, so ".TCD" anywhere in the name picks the raster
        // add-on's ropenex command.
        if (upper.contains(QLatin1String(".TCD")))
            acad::ACADSENDCOMMAND(QStringLiteral("(command ") + acad::lispString(QStringLiteral("ropenex&") + file) +
                                  QStringLiteral(") "));
        else if (upper.endsWith(QLatin1String(".DXF")))
            importDxf(file, owner);
        else if (const acad::DrawingStart start = acad::ACADOPENDWG(file, QString()); !start.failure.isEmpty()) {
            // A failure that ACADOPENDWG reports as text is shown here; AutoCAD is then not shown
            // and gets no "br ".
            warn(start.failure, owner);
            return false;
        }
        acad::ACADSHOW();
        acad::ACADSENDCOMMAND(QStringLiteral("br "));
        return true;
    } catch (const std::exception &error) {
        // Any std::exception from the steps above, including those importDxf throws, ends here as
        // a warning and a false answer.
        warn(drawingStartErrorText(QString::fromUtf8(error.what())), owner);
        return false;
    }
}

bool createDrawing(const QString &file, const QString &templateFile, QObject *owner)
{
    // This call sits outside the try, so an exception it throws leaves createDrawing instead of
    // becoming a warning.
    const acad::DrawingStart start = acad::ACADOPENDWG(file, templateFile);
    if (!start.failure.isEmpty()) {
        // Whatever drawing AutoCAD shows now is not this one: nothing is sent into it.
        warn(start.failure, owner);
        return false;
    }
    const bool created = start.created;
    try {
        LOADRASTER();
        if (acad::TopLevelWindows *windows = acad::globals().windows) {
            // The window is found by the title "AutoCAD Map - [" + file + "]"; when none matches,
            // the windows are left as they are.
            if (const auto window = windows->findWindow(QStringLiteral("AutoCAD Map - [") + file + QStringLiteral("]"))) {
                windows->showMaximized(window);
                windows->setForeground(window);
            }
        }
        acad::ACADSENDCOMMAND(QStringLiteral("br "));
        if (created)
            acad::ACADSENDCOMMAND(QStringLiteral("global "));
    } catch (const std::exception &error) {
        // An error after the drawing opened is only shown; the answer still reports whether the
        // drawing was created.
        warn(drawingStartErrorText(QString::fromUtf8(error.what())), owner);
    }
    return created;
}

void attachDrawing(const QString &file)
{
    acad::ACADSETPROP(acad::AcadProperty::VISIBLE, true);
    acad::ACADSENDCOMMAND(QStringLiteral("(BR_MapAttach ") + acad::lispString(file) + QStringLiteral(") "));
    acad::ACADSENDCOMMAND(QStringLiteral("(command \"_mapwspace\" \"_on\") "));
    acad::ACADSHOW();
}

QString drawingStartErrorText(const QString &description)
{
    return QStringLiteral("Beim Start der Zeichnung ist ein Fehler aufgetreten.\r\n(") + description +
           QStringLiteral(")\r\nBitte überprüfen Sie, ob AutoCAD Map\r\nnoch eine Eingabe erwartet und \r\n"
                          "versuchen Sie den Start der Zeichnung erneut!");
}

} // namespace projects
