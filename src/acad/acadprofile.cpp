/*
 * Checks AutoCAD's profile, support path and plot-style folder against the program's installation.
 * CHKACADPROFILE dispatches on the version text: the 2000 family works through the Profiles object
 * and the per-user registry profile list, and R14 through ACADSETPROP and ACADGETPROP.
 * ChkAcadSupportPath derives the program folders from the SYS folder and compares them with the
 * support-path entries. It puts the missing ones in front and then adjusts PRINTERSTYLESHEETPATH
 * from the user's Extras settings. Folder comparisons trim and clean both paths but keep case.
 */
#include "acad/acadprofile.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "acad/retry.h"
#include "acad/workfolder.h"

#include "maker/registry.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace acad {

using platform::automation::Object;
using platform::automation::ValueType;

namespace {

// Drops surrounding spaces, "." and ".." parts and a trailing separator, so " /inst/sys/./ "
// becomes "/inst/sys".
QString cleanFolder(const QString &path)
{
    return QDir::cleanPath(path.trimmed());
}

// A blank first path never matches, so an empty entry or a blank wanted folder differs from
// everything, even from another blank one.
bool sameFolder(const QString &a, const QString &b)
{
    return !a.trimmed().isEmpty() && cleanFolder(a) == cleanFolder(b);
}

// CopyProfile and the write of ActiveProfile are not under the retry rule, so their errors reach
// CHKACADPROFILE's caller; only the read-back is repeated.
bool makeProfileActive2000(const QString &name)
{
    const std::shared_ptr<Object> profiles = childObject(childObject(acadObject(), "Preferences"), "Profiles");
    // A missing profile is copied from the one active now, so it starts with that profile's
    // settings.
    if (!acadProfileExists(name))
        profiles->invoke(QStringLiteral("CopyProfile"), {profiles->get(QStringLiteral("ActiveProfile")), name});
    profiles->set(QStringLiteral("ActiveProfile"), name);

    QString active;
    const RetryPoint point;
    // Profiles is looked up again from the AutoCAD object on each try rather than reusing the
    // object held above.
    const bool answered = underRetryRule(point, [&] {
        active = childObject(childObject(acadObject(), "Preferences"), "Profiles")
                     ->get(QStringLiteral("ActiveProfile"))
                     .text();
    });
    if (!answered) {
        platform::showMessageBox(QStringLiteral("Start von AutoCAD"),
               "Ich konnte nicht prüfen, ob AutoCAD Map das Profil \"" + name + "\" verwendet.\r\n"
                   + "AutoCAD Map hat nicht rechtzeitig geantwortet.",
               platform::MessageIcon::Warning);
        return false;
    }
    // Compared with case: an active profile differing only in case gives false, though
    // acadProfileExists ignores case.
    return active == name;
}

} // namespace

QString acadProfilesKey()
{
    // The product subkey comes from CurVer under the local-machine R15.0 key; the profiles are
    // then found per user beneath that product.
    const QString product = maker::Class_HKLM().GetString(QStringLiteral("Software\\Autodesk\\AutoCAD\\R15.0"),
                                                          QStringLiteral("CurVer"));
    return "Software\\Autodesk\\AutoCAD\\R15.0\\" + product + "\\Profiles";
}

bool acadProfileExists(const QString &name)
{
    const QStringList profiles = maker::Class_HKCU().Get_SubKey_ValueNames(acadProfilesKey());
    // Compared ignoring case, so "Brelvane" and "BRELVANE" count as the same profile and no copy
    // is made.
    return profiles.contains(name, Qt::CaseInsensitive);
}

QStringList ProgramFolders::supportFolders() const
{
    // Order is SYS, PRG, GFK, USR, MNU, then DGM when set; extendedSupportPath keeps this order in
    // front of the path.
    QStringList folders{sys, prg, gfk, usr, mnu};
    if (!dgm.isEmpty())
        folders.append(dgm);
    return folders;
}

ProgramFolders programFolders(const QString &sysFolder, const QString &edition)
{
    ProgramFolders folders;
    // SYS is trimmed, resolved and cleaned first, so a trailing separator does not upset its
    // parent: "/inst/SYS/" gives the root "/inst".
    folders.sys = QDir::cleanPath(platform::resolvePath(sysFolder.trimmed()));
    const QString root = QFileInfo(folders.sys).path();
    const auto sibling = [&](const char *name) {
        return QDir::cleanPath(platform::resolvePath(root + u'/' + QLatin1String(name)));
    };
    folders.prg = sibling("PRG");
    folders.gfk = sibling("GFK");
    folders.usr = sibling("USR");
    folders.mnu = sibling("MNU");
    const QString dgm = sibling("DGM");
    // The edition test ignores case, so editionText passes it; DGM is still left empty unless
    // VELTRONA.ARX is a file in that folder.
    if (edition.toUpper().contains(QLatin1String("MORVELLIAN"))
        && QFileInfo(platform::resolvePath(dgm + QStringLiteral("/VELTRONA.ARX"))).isFile())
        folders.dgm = dgm;
    return folders;
}

QStringList missingSupportFolders(const QString &supportPath, const QStringList &folders)
{
    // Empty entries from ";;" or a trailing ";" are dropped; entries are not trimmed here, as
    // sameFolder trims when it compares.
    const QStringList entries = supportPath.split(u';', Qt::SkipEmptyParts);
    QStringList missing;
    for (const QString &folder : folders) {
        const bool held = std::any_of(entries.begin(), entries.end(),
                                      [&](const QString &entry) { return sameFolder(entry, folder); });
        if (!held)
            missing.append(folder);
    }
    return missing;
}

QString extendedSupportPath(const QString &supportPath, const QStringList &added)
{
    // Example: the folders "/a" and "/b" in front of "C:/x" give "/a;/b;C:/x"; with an empty
    // support path the result ends in ";".
    QString path;
    for (const QString &folder : added)
        path += folder + u';';
    return path + supportPath;
}

std::optional<QString> wantedPlotStyleFolder(const ProgramFolders &folders)
{
    const maker::Class_HKCU user;
    const QString setting = user.GetString(QString::fromLatin1(extrasSettingsKey), QStringLiteral("ACAD-Plotstiltabelle"));
    // Any other setting, a missing one included, gives none. The "2" folder is returned as read,
    // even when blank, and ChkAcadSupportPath then writes nothing.
    if (setting == QLatin1String("0"))
        return folders.usr;
    if (setting == QLatin1String("2"))
        return user.GetString(QString::fromLatin1(extrasSettingsKey), QStringLiteral("ACAD-Plotstiltabelleverzeichnis"));
    return std::nullopt;
}

bool CHKACADPROFILE(const QString &name)
{
    const AcadEnvironment &environment = globals().environment;
    acadLog("Prüfe AutoCAD-Profil, Arbeitsverzeichnis: " + environment.programFolder
            + " Aktuelles Verzeichnis: " + currentWorkFolder());
    const QString &version = globals().gcAcadVersion;
    // "15" is tested before "14", as in the other version decisions; any other version text, an
    // empty one included, gives false without asking AutoCAD.
    if (version.contains(QLatin1String("15")))
        return makeProfileActive2000(name);
    if (version.contains(QLatin1String("14"))) {
        // The write's result is not checked; the read-back decides, and a failed read gives an
        // empty value that compares unequal.
        ACADSETPROP(AcadProperty::ACTIVEPROFILE, name);
        return ACADGETPROP(AcadProperty::ACTIVEPROFILE) == Value(name);
    }
    return false;
}

bool ChkAcadSupportPath(const QString &sysFolder, const QString &edition)
{
    const ProgramFolders folders = programFolders(sysFolder, edition);
    acadLog("ChkAcadSupportPath SysPath(1): " + sysFolder);
    acadLog("ChkAcadSupportPath PrgPath: " + folders.prg);
    acadLog("ChkAcadSupportPath GFKPath: " + folders.gfk);
    acadLog("ChkAcadSupportPath cUSRPath: " + folders.usr);
    acadLog("ChkAcadSupportPath cMNUPath: " + folders.mnu);
    if (!folders.dgm.isEmpty())
        acadLog("ChkAcadSupportPath cDGMPath: " + folders.dgm);
    acadLog("ChkAcadSupportPath SysPath(2): " + folders.sys);

    bool complete = true;
    const Value current = ACADGETPROP(AcadProperty::SUPPORTPATH);
    // A non-text value means the read failed or the version is unknown; the path is then neither
    // changed nor counted as incomplete.
    if (current.type() != ValueType::Text) {
        acadLog(QStringLiteral("AcadSupportPath: nicht lesbar"));
        platform::showMessageBox(QStringLiteral("AutoCAD Support-Pfad"),
               QStringLiteral("Ich konnte den AutoCAD-Supportpfad nicht lesen und habe ihn nicht geändert.\r\n"
                              "Bitte prüfen Sie, ob er die Ordner von Brelvane Morvellian 5 enthält!"),
               platform::MessageIcon::Warning);
    } else {
        acadLog("AcadSupportPath: " + current.text());
        const QStringList added = missingSupportFolders(current.text(), folders.supportFolders());
        if (!added.isEmpty()) {
            complete = false;
            // With an empty support path the call just lists the added folders, each followed by
            // ';', for the log.
            acadLog("AcadSupportPath wird ergänzt um: " + extendedSupportPath({}, added));
            QString text = QStringLiteral("Der eingestellte AutoCAD-Supportpfad muß um den Eintrag\r\n");
            for (const QString &folder : added)
                text += folder + QStringLiteral(";\r\n");
            text += QStringLiteral("erweitert werden!\r\n\r\nIch nehme diese Änderung jetzt vor!");
            platform::showMessageBox(QStringLiteral("AutoCAD Support-Pfad"), text, platform::MessageIcon::Information);
            // A failed write is not reported; the result is false either way, since the path was
            // found incomplete.
            ACADSETPROP(AcadProperty::SUPPORTPATH, extendedSupportPath(current.text(), added));
        }
    }

    const Value plotStyles = ACADGETPROP(AcadProperty::PRINTERSTYLESHEETPATH);
    // An unreadable plot-style folder reads as empty, so with no wanted setting the fallback
    // equals it and nothing is written.
    const QString currentPlotStyles = plotStyles.type() == ValueType::Text ? plotStyles.text() : QString();
    const QString wanted = wantedPlotStyleFolder(folders).value_or(currentPlotStyles);
    acadLog("PrinterStyleSheetPath: " + wanted);
    // Example: setting "0" with USR "/inst/USR" and current "/inst/USR/" match after cleaning, so
    // nothing is written.
    if (!sameFolder(wanted, currentPlotStyles) && !wanted.trimmed().isEmpty()) {
        acadLog("PrinterStyleSheetPath wird geändert: " + wanted);
        ACADSETPROP(AcadProperty::PRINTERSTYLESHEETPATH, wanted);
    }
    // The plot-style step never changes the result.
    return complete;
}

} // namespace acad
