/*
 * Rules of the new-drawing dialog as plain functions: they read only settings and the file system
 * and keep no state, so the dialog can call them in any order.
 */
#include "acad/newdrawing.h"

#include "acad/acadglobals.h"
#include "acad/acadprofile.h"

#include "maker/profilefile.h"
#include "maker/registry.h"
#include "platform/pathresolver.h"

#include <QFileInfo>

namespace acad {

QString configuredDrawingTemplate()
{
    const QString setting =
        maker::Class_HKCU().GetString(QString::fromLatin1(extrasSettingsKey), QStringLiteral("ACAD-Prototyp"));
    // The setting wins when set; when it is empty and no INI is loaded, the empty setting is
    // returned.
    if (!setting.isEmpty() || !globals().ini)
        return setting;
    return globals().ini->GetString(QStringLiteral("ACAD"), QStringLiteral("Prototyp"));
}

bool newDrawingCanBeAccepted(const QString &name)
{
    return !name.isEmpty();
}

std::optional<QString> drawingNameWarning(const QString &name)
{
    QString stem = name.trimmed();
    // "  plan.dwg " trims to "plan.dwg" and chops to "plan", which passes; " .DWG" chops to an
    // empty stem and draws the warning.
    if (stem.endsWith(QLatin1String(".DWG"), Qt::CaseInsensitive))
        stem.chop(4);
    if (stem.trimmed().isEmpty())
        return QStringLiteral("Bitte geben Sie einen Namen für die neue Zeichnung ein!\r\n"
                              "Ein Name aus Leerzeichen ergibt keine Zeichnung.");
    // The drawing is saved by AutoCAD under this name in the drawing folder: a character no
    // file name can hold there would make a file elsewhere, or none at all.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    // Checks the untrimmed name, so a forbidden character anywhere, blanks included, is found.
    for (const QChar c : name) {
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            return QStringLiteral("Bitte geben Sie einen anderen Namen für die neue Zeichnung ein!\r\n"
                                  "Ein Dateiname kann keines der Zeichen \\ / : * ? \" < > | enthalten.");
    }
    return std::nullopt;
}

bool templateCanBeIgnored(const QString &templateFile)
{
    return !templateFile.isEmpty();
}

std::optional<QString> missingTemplateWarning(const QString &templateFile, bool ignored)
{
    QString file = templateFile;
    // Only blanks at the end are stripped for the lookup; the message still shows the text as
    // entered.
    while (file.endsWith(u' '))
        file.chop(1);
    // The ignored flag is tested first, so an ignored template is never looked up on disk.
    if (ignored || file.isEmpty() || QFileInfo(platform::resolvePath(file)).isFile())
        return std::nullopt;
    return "Die eingestellte Zeichnungsvorlagendatei\r\n" + templateFile + "\r\nexistiert nicht!\r\n"
           + "Ich starte die neue Zeichnung ohne Zeichnungsvorlagendatei!";
}

} // namespace acad
