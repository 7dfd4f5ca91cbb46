/*
 * Starts or finds AutoCAD over the automation bus and prepares it for the program. ACADSTART
 * chooses the profile and sets the current-version keys through CHKACADCURVER. It then calls
 * attach, which repeats attachOnce: that gets the object into globals().goAcad, waits for ACADVER,
 * makes the profile active, sets visibility and checks the support path. A support path that had
 * to be extended asks for one quit and a second attach. The start-up lines are typed only while
 * goAcad holds an object, and OACAD is published last, so it carries the outcome of the last
 * attach.
 */
#include "acad/acadstart.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "acad/acadprofile.h"
#include "acad/acadsendcommand.h"
#include "acad/workfolder.h"

#include "maker/globalstore.h"
#include "maker/profilefile.h"
#include "maker/registry.h"
#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/messageservice.h"
#include "platform/numberedtexts.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QVariant>

namespace acad {

using platform::automation::AutomationError;
using platform::automation::ValueType;
using namespace std::chrono_literals;

namespace {

// Registry paths under HKEY_LOCAL_MACHINE; the products under R15.0 are read as subkeys of that
// key, each named by its ProductName value.
const QString autodeskKey = QStringLiteral("Software\\Autodesk\\AutoCAD");
const QString release2000Key = QStringLiteral("Software\\Autodesk\\AutoCAD\\R15.0");
const QString startCaption = QStringLiteral("AutoCAD - Start");

// A restart makes a support path AutoCAD keeps take effect; a second one could not help.
constexpr int maxRestarts = 1;

// Empty when no INI is loaded, so callers fall through to their next source just as for an unset
// value.
QString iniValue(const QString &section, const QString &key)
{
    return globals().ini ? globals().ini->GetString(section, key) : QString();
}

// Compares in upper case: "Autodesk Land Desktop 3" counts as a Map product, "AutoCAD 2000" does
// not.
bool isMapProduct(const QString &productName)
{
    const QString name = productName.toUpper();
    return name.contains(QLatin1String("MAP")) || name.contains(QLatin1String("LAND DEVELOPMENT"))
           || name.contains(QLatin1String("LAND DESKTOP"));
}

// Only probes whether the ProgID has a running object and drops it; any automation error reads as
// not served.
bool isServed(const QString &progId)
{
    try {
        platform::automation::getActiveObject(progId);
        return true;
    } catch (const AutomationError &) {
        return false;
    }
}

// The version AutoCAD names once it has come up; empty when it did not within the bound, or
// when its process ended meanwhile.
QString awaitVersion(const QString &progId)
{
    AcadGlobals &state = globals();
    const auto start = state.retry.now();
    // Polls every 50 ms. A blank text keeps waiting until versionWait has passed. A non-text value
    // ends the wait early only when the ProgID is also no longer served, that is, when the process
    // is gone.
    for (;;) {
        const Value version = ACADGETVARIABLE(QStringLiteral("ACADVER"));
        if (version.type() == ValueType::Text && !version.text().trimmed().isEmpty())
            return version.text();
        if (state.retry.now() - start > state.start.versionWait
            || (version.type() != ValueType::Text && !isServed(progId)))
            return {};
        QThread::msleep(50);
    }
}

// AutoCAD keeps its name on the bus for a moment after it was told to quit.
void awaitQuit(const QString &progId, std::chrono::milliseconds limit)
{
    // Returns as soon as the name leaves the bus or the limit passes; the caller goes on either
    // way and does not learn which.
    const QDeadlineTimer deadline(limit);
    while (isServed(progId) && !deadline.hasExpired())
        QThread::msleep(20);
}

// Done ends the loop in attach whatever happened; Restart asks for one more attachOnce after
// AutoCAD was told to quit.
enum class Attached { Done, Restart };

Attached attachOnce(const QString &progId, const QString &profile, bool restartAllowed)
{
    AcadGlobals &state = globals();
    // Cleared first, so that a failed get or start leaves goAcad empty instead of holding the
    // object of the previous pass.
    state.goAcad.reset();
    try {
        state.goAcad = platform::automation::getOrStartObject(progId);
    } catch (const AutomationError &) {
        platform::showMessageBox(QStringLiteral("Start von AutoCAD"),
                QStringLiteral("Ich konnte AutoCAD Map nicht starten\r\nBitte überprüfen Sie, ob AutoCAD Map korrekt "
                               "installiert ist und ohne Fehlermeldungen startet"),
                platform::MessageIcon::Warning);
        return Attached::Done;
    }

    // With an empty version goAcad is cleared, so ACADSTART types no start-up lines and publishes
    // an empty OACAD.
    const QString version = awaitVersion(progId);
    if (version.isEmpty()) {
        state.goAcad.reset();
        platform::showMessageBox(QStringLiteral("Start von AutoCAD"),
                QStringLiteral("AutoCAD Map hat nach dem Start nicht rechtzeitig geantwortet.\r\n"
                               "Ich arbeite ohne AutoCAD Map weiter."),
                platform::MessageIcon::Warning);
        return Attached::Done;
    }
    // Set only once a version came, so a failed start keeps the earlier value.
    state.gcAcadVersion = version;

    // An error while AutoCAD is prepared ends the attach quietly; AutoCAD stays attached.
    try {
        // A false profile check ends the attach with AutoCAD held but with visibility and the
        // support path left untouched.
        if (!CHKACADPROFILE(profile))
            return Attached::Done;
        // Only a stored 1 shows AutoCAD; any other value, or none, hides it.
        const bool show =
            maker::RegistryReadInt(maker::HKEY_CURRENT_USER, QString::fromLatin1(programSettingsKey), "ShowAcadOnStartup") == 1;
        ACADSETPROP(AcadProperty::VISIBLE, show);
        acadLog("Prüfe Supportpfad mit Ausgangsverzeichnis: " + state.environment.sysFolder);
        // True means the path already held everything and nothing more is done; falling through
        // means it was extended and needs a restart to take effect.
        if (ChkAcadSupportPath(state.environment.sysFolder, QString::fromLatin1(editionText)))
            return Attached::Done;
    } catch (const std::exception &) {
        return Attached::Done;
    }

    // The caption comes from the program's numbered texts, with this literal used when that text
    // is missing.
    const QString supportCaption = platform::LoadProgramString(5025, QStringLiteral("AutoCAD Supportpfad"));
    // Reached with restartAllowed false only on the pass after a restart, so the second incomplete
    // path warns instead of quitting again.
    if (!restartAllowed) {
        platform::showMessageBox(supportCaption,
                "Der AutoCAD-Supportpfad ist auch nach dem Neustart von AutoCAD Map nicht vollständig.\r\n"
                "Ich starte AutoCAD Map nicht noch einmal neu. Bitte überprüfen Sie das AutoCAD-Profil \""
                    + profile + "\"!",
                platform::MessageIcon::Warning);
        return Attached::Done;
    }
    // A version text such as "15.0" counts as the 2000 family. That family gets no notice and 10 s
    // to leave the bus; other versions get a notice and 5 s.
    const bool family2000 = version.contains(QLatin1String("15"));
    ACADCALL(AcadCall::QUIT);
    if (!family2000)
        platform::showMessageBox(supportCaption,
                QStringLiteral("Die Änderungen im Supportpfad werden erst nach einem Neustart von AutoCAD Map wirksam.\r\n"
                               "Ich entferne jetzt AutoCAD Map aus dem Speicher und lade es dann neu."),
                platform::MessageIcon::Information);
    // Waiting until the name is off the bus keeps the next getOrStartObject from getting the
    // quitting instance instead of a new one.
    awaitQuit(progId, family2000 ? 10s : 5s);
    return Attached::Restart;
}

void attach(const QString &progId, const QString &profile)
{
    // restarts < maxRestarts holds only on the first pass. Pass 0 may return Restart; pass 1 has
    // restartAllowed false and always returns Done, so attachOnce runs at most twice.
    for (int restarts = 0;; ++restarts) {
        if (attachOnce(progId, profile, restarts < maxRestarts) == Attached::Done)
            return;
    }
}

} // namespace

QString acadStartProfile()
{
    // An empty string at any level counts as unset: the per-user setting first, then the INI
    // value, then the edition text.
    QString profile = maker::Class_HKCU().GetString(QString::fromLatin1(extrasSettingsKey), QStringLiteral("ACAD-Profil"));
    if (profile.isEmpty())
        profile = iniValue(QStringLiteral("ACAD"), QStringLiteral("Profil"));
    if (profile.isEmpty())
        profile = QString::fromLatin1(editionText);
    return profile;
}

// Each line ends in one blank, which ACADSENDCOMMAND types as Enter; the list order is the order
// the lines are typed in.
QStringList acadStartupLines(bool unloadTopobaseBasis)
{
    QStringList lines;
    if (unloadTopobaseBasis)
        lines << QStringLiteral("(arxunload \"tbbasis\") ");
    lines << QStringLiteral("(arxload \"objectdcl.arx\") ") << QStringLiteral("(vl-load-all \"start.lsp\") ")
          << QStringLiteral("(vl-load-all \"morvellian.vlx\") ") << QStringLiteral("(F:NEU) ")
          << QStringLiteral("(C:MENUINIT) ");
    return lines;
}

bool CHKACADCURVER()
{
    // Works in two stages. The AutoCAD root's CurVer must be R15.0: it is rewritten when an R15.0
    // entry exists, otherwise a warning is shown and the result becomes false, but the second
    // stage still runs.
    const maker::Class_HKLM machine;
    bool result = true;
    const QStringList releases = machine.Get_SubKey_ValueNames(autodeskKey);
    // Compared case-sensitively, while the presence of R15.0 is checked ignoring case.
    if (machine.GetString(autodeskKey, QStringLiteral("CurVer")) != QLatin1String("R15.0")) {
        if (releases.contains(QStringLiteral("R15.0"), Qt::CaseInsensitive)) {
            machine.WriteString(autodeskKey, QStringLiteral("CurVer"), QStringLiteral("R15.0"));
            platform::showMessageBox(startCaption,
                    QStringLiteral("Sie haben zuletzt mit einer alten AutoCAD-Version gearbeitet.\r\n"
                                   "Ich habe die AutoCAD 2000 - Produktfamilie als aktuelle Version gesetzt!"),
                    platform::MessageIcon::Information);
        } else {
            platform::showMessageBox(startCaption,
                    QStringLiteral("Ich habe keine gültige AutoCAD Map oder LDDT-Version gefunden!\r\n"
                                   "Bitte überprüfen Sie die Installation!"),
                    platform::MessageIcon::Warning);
            result = false;
        }
    }

    const QStringList products = machine.Get_SubKey_ValueNames(release2000Key);
    const QString current = machine.GetString(release2000Key, QStringLiteral("CurVer"));
    // When the current 2000-family product is already a Map product, nothing is changed and the
    // result of the first stage is returned.
    if (isMapProduct(machine.GetString(release2000Key + '\\' + current, QStringLiteral("ProductName"))))
        return result;
    // Without any products the result is false, whatever the first stage found.
    if (products.isEmpty()) {
        platform::showMessageBox(startCaption,
                QStringLiteral("Ich habe keine gültige AutoCAD Map-Version gefunden!\r\nBitte überprüfen Sie die Installation!"),
                platform::MessageIcon::Warning);
        return false;
    }
    for (const QString &product : products) {
        const QString name = machine.GetString(release2000Key + '\\' + product, QStringLiteral("ProductName"));
        // Skips non-Map products and the current one (compared in upper case); only the first
        // product that passes is written, because of the break below.
        if (!isMapProduct(name) || product.toUpper() == current.toUpper())
            continue;
        machine.WriteString(release2000Key, QStringLiteral("CurVer"), product);
        // Reading the value back shows whether the write took; when it did not, the user is asked
        // to start a Map session themselves.
        if (machine.GetString(release2000Key, QStringLiteral("CurVer")) != product)
            platform::showMessageBox(startCaption,
                    QStringLiteral("Die zuletzt geöffnete Sitzung war keine AutoCAD Map- oder LDT-Sitzung.\r\n"
                                   "Bitte starten Sie erst AutoCAD Map oder Land Desktop und\r\n"
                                   "öffnen Sie dann erneut Brelvane Morvellian 5!"),
                    platform::MessageIcon::Information);
        else
            platform::showMessageBox(startCaption,
                    "Die zuletzt geöffnete Sitzung war keine AutoCAD Map- oder LDT-Sitzung.\r\nIch habe " + name
                        + " aktuell gesetzt!",
                    platform::MessageIcon::Information);
        break;
    }
    // Also reached when no other Map product was found; in that case nothing is shown.
    return result;
}

void ACADSTART()
{
    AcadGlobals &state = globals();
    acadLog("Starte AutoCAD... -Arbeitsverzeichnis: " + state.environment.programFolder
            + " Aktuelles Verzeichnis: " + currentWorkFolder());
    const QString profile = acadStartProfile();
    const bool unloadTopobaseBasis =
        maker::Class_HKCU().GetString(QString::fromLatin1(extrasSettingsKey), QStringLiteral("TB_BASIS_UNLOAD"))
        == QLatin1String("1");
    CHKACADCURVER();
    // Written only when AutoCAD knows the profile, so an unknown name never becomes the profile
    // AutoCAD starts with.
    if (acadProfileExists(profile))
        maker::Class_HKCU().WriteString(acadProfilesKey(), QString(), profile);
    acadLog("Aktuelles AutoCAD-Profil (vor AutoCAD-Start): " + profile);

    // Any value other than "0", including an empty one or a missing INI, loads AutoCAD.
    if (iniValue(QStringLiteral("System"), QStringLiteral("LoadMap")) != QLatin1String("0")) {
        const QString progId = acadProgId();
        acadLog(progId == QLatin1String("AutoCAD.Application") ? QStringLiteral("Starte AutoCAD.Application (ohne Versionsinfo)")
                                                              : "Starte " + progId);
        attach(progId, profile);
    }

    // Without AutoCAD each line would only wait out the retry limit.
    if (state.goAcad)
        for (const QString &line : acadStartupLines(unloadTopobaseBasis))
            ACADSENDCOMMAND(line);
    // Published even when empty, so OACAD never keeps an object from an earlier start.
    maker::SetGlobal(QStringLiteral("OACAD"), QVariant::fromValue(state.goAcad));
}

} // namespace acad
