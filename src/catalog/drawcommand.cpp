/*
 * Turns a catalogue record into an AutoCAD command line and sends it, and gathers the line-type
 * names offered from AutoCAD's support folders. drawSource reads the fields, buildDrawLine checks
 * them and builds the text, drawObject sends it. acadSupportFolders and acadLineTypes ask AutoCAD
 * under a shortened retry limit, then READLINETYPES scans the *.LIN files, whose names
 * lineTypeNames parses.
 */
#include "catalog/drawcommand.h"

#include "acad/acadaccess.h"
#include "acad/acadsendcommand.h"
#include "acad/retry.h"
#include "catalog/catalogrecord.h"
#include "maker/mydir.h"
#include "maker/myserver.h"
#include "platform/cp1252.h"

#include <QDir>
#include <QFile>

namespace catalog {

bool isLispSymbol(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        // Any whitespace or control character rejects the name, so no line break can reach
        // AutoCAD's command line.
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
        // Each of these would end the symbol or start a string, quote or comment in LISP, so a
        // name holding one is rejected.
        if (c == u'"' || c == u'\'' || c == u'(' || c == u')' || c == u';' || c == u'`' || c == u'|')
            return false;
    }
    return true;
}

DrawSource drawSource(maker::MYSERVER &table)
{
    DrawSource source;
    // OBJBEF is read untrimmed, so only exactly "1" selects the record's own command.
    source.objbef = table.FIELDGET(QStringLiteral("OBJBEF")).toString();
    source.befehl = table.FIELDGETTRIM(QStringLiteral("BEFEHL"));
    source.code = table.FIELDGETTRIM(QStringLiteral("CODE_NR"));
    source.flaeche = table.FIELDGET(QStringLiteral("FLAECHE")).toDouble();
    return source;
}

DrawLine buildDrawLine(const DrawSource &record)
{
    const QString code = record.code.trimmed();
    const QString command = record.befehl.trimmed();
    const bool ownCommand = record.objbef == u"1";
    // FLAECHE is truncated: 1, 2 and 3 pick the area, line and point commands; any other kind
    // without OBJBEF "1" is a group row and gives an empty line with no error.
    const int kind = int(record.flaeche);
    if (!ownCommand && kind != 1 && kind != 2 && kind != 3)
        return {};
    if (!isObjectCode(code))
        return {{}, QStringLiteral("Die Schlüsselnummer \"") + code + QStringLiteral("\" besteht nicht nur aus Ziffern.")};
    if (ownCommand) {
        if (!isLispSymbol(command))
            return {{}, QStringLiteral("Der Befehl \"") + command + QStringLiteral("\" ist kein gültiger Befehlsname.")};
        // The code goes in as a LISP string: BEFEHL "MYCMD" gives "(MYCMD " + lispString(code) +
        // ") ".
        return {u'(' + command + u' ' + acad::lispString(code) + QStringLiteral(") "), {}};
    }
    static const char *const commands[] = {"br-fläche ", "br-markierung ", "br-punkt "};
    // Kind 2 with code "12345" gives "br-markierung 12345 ".
    return {QString::fromUtf8(commands[kind - 1]) + code + u' ', {}};
}

QStringList lineTypeNames(const QString &fileText)
{
    QStringList names;
    for (QStringView line : QStringView(fileText).split(u'\n')) {
        if (!line.startsWith(u'*'))
            continue;
        const qsizetype comma = line.indexOf(u',');
        // "*DASHED,__ __" gives "DASHED"; "*,x" gives an empty name, since a comma at position 1
        // still passes. A trailing "\r" of CRLF files lies after the comma and is not part of a
        // name.
        if (comma > 0)
            names.append(line.mid(1, comma - 1).toString());
    }
    return names;
}

QStringList READLINETYPES(const QStringList &folders, int measurement)
{
    QStringList files;
    for (const QString &entry : folders) {
        if (entry.trimmed().isEmpty())
            continue;
        const QString folder = entry.endsWith(u'/') ? entry : entry + u'/';
        for (const maker::MyDirEntry &file : maker::MyDir(folder + QStringLiteral("*.LIN"))) {
            const QString upper = file.name.toUpper();
            // The name test is "contains" on the upper-case file name; "ACADISO.LIN" does not
            // contain "ACAD.LIN", so each rule hits only its own file.
            if (measurement != 1 && upper.contains(QLatin1String("ACADISO.LIN")))
                continue;
            if (measurement == 1 && upper.contains(QLatin1String("ACAD.LIN")))
                continue;
            files.append(folder + file.name);
        }
    }
    QStringList names{QStringLiteral("continuous")};
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Line-type files are decoded as Windows-1252.
        names += lineTypeNames(platform::fromWindows1252(file.readAll()));
    }
    return names;
}

QString drawObject(const DrawSource &record)
{
    const DrawLine draw = buildDrawLine(record);
    if (!draw.error.isEmpty() || draw.line.isEmpty())
        return draw.error;
    acad::ACADSETPROP(acad::AcadProperty::VISIBLE, true);
    if (!acad::ACADSENDCOMMAND(draw.line))
        return QStringLiteral("AutoCAD hat die Befehlszeile nicht angenommen.");
    acad::ACADSHOW();
    return {};
}

QStringList acadSupportFolders()
{
    const acad::RetryLimitScope bound(kAcadReadWait);
    try {
        return acad::ACADGETPROP(acad::AcadProperty::SUPPORTPATH).text().split(u';');
    } catch (const std::exception &) {
        // Splitting an empty string gives one empty entry, which READLINETYPES skips, so no folder
        // is scanned.
        return QString().split(u';');
    }
}

QStringList acadLineTypes(const QStringList &supportFolders)
{
    int measurement = 0;
    const acad::RetryLimitScope bound(kAcadReadWait);
    try {
        measurement = int(acad::ACADGETVARIABLE(QStringLiteral("MEASUREMENT")).number());
    } catch (const std::exception &) {
        // 0 follows the imperial rule: ACADISO.LIN is skipped and ACAD.LIN kept.
        measurement = 0;
    }
    return READLINETYPES(supportFolders, measurement);
}

} // namespace catalog
