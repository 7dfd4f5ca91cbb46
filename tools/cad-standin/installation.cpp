// The stand-in's installation in the settings store, as the CAD program's setup leaves it:
//
//   HKEY_LOCAL_MACHINE Software\Autodesk\AutoCAD                    CurVer = release
//   HKEY_LOCAL_MACHINE Software\Autodesk\AutoCAD\<release>          CurVer = product key
//   HKEY_LOCAL_MACHINE Software\Autodesk\AutoCAD\<release>\<key>    ProductName, Release
//   HKEY_CURRENT_USER  Software\Autodesk\AutoCAD\<release>\<key>\Profiles
//                      (default value) = the active profile
//                      <profile>\General  ACAD = support path, PrinterStyleSheetDir
//
// Values that exist are left alone, so a test (or the program) can prepare other releases
// and products; the product in use is the one the release's CurVer names at start.

#include "standin.h"

#include "platform/settingsstore.h"

#include <stdexcept>

namespace cadstandin {

namespace {

using platform::Hive;
using platform::SettingsHive;

// Every key below is built from this root: the release, then the product key, then Profiles in the
// user hive.
const QString autodeskKey = QStringLiteral("Software\\Autodesk\\AutoCAD");
// The profile named as active when the user hive names none yet.
const QString defaultProfile = QStringLiteral("<<Unnamed Profile>>");
const QString supportPathValue = QStringLiteral("ACAD");
const QString plotStyleValue = QStringLiteral("PrinterStyleSheetDir");

// A missing value gives the empty string; a value that is not a string is read as a 32-bit integer
// and printed in decimal.
QString text(const SettingsHive &hive, const QString &key, const QString &name)
{
    const auto value = hive.value(key, name);
    if (!value)
        return {};
    if (const auto *s = std::get_if<QString>(&*value))
        return *s;
    return QString::number(std::get<qint32>(*value));
}

// A failed write only logs a warning, so installing or saving a path never aborts the session.
void write(SettingsHive &hive, const QString &key, const QString &name, const QString &value)
{
    if (!hive.setValue(key, name, value))
        qWarning("cad-standin: cannot write %s: %s", qPrintable(key + '\\' + name), qPrintable(hive.lastError()));
}

// Values already present are kept, which lets a prepared hive choose another release or product.
void writeIfMissing(SettingsHive &hive, const QString &key, const QString &name, const QString &value)
{
    if (!hive.value(key, name))
        write(hive, key, name, value);
}

QString generalKey(const Product &product, const QString &profile)
{
    return product.profilesKey + '\\' + profile + "\\General";
}

// Fills the machine hive with this personality's release and product, then reads the release's
// CurVer back as the product in use, so a product named there beforehand wins over the own key.
// The user hive then gets a default profile whose support and plot-style paths sit under that
// product's Profiles key.
Product install(Personality personality)
{
    const bool r14 = personality == Personality::R14;
    Product product;
    product.release = r14 ? QStringLiteral("R14.0") : QStringLiteral("R15.0");
    product.acadver = r14 ? QStringLiteral("14.01") : QStringLiteral("15.06");
    const QString ownKey = r14 ? QStringLiteral("ACAD-1401:407") : QStringLiteral("ACAD-5001:407");
    const QString ownName = r14 ? QStringLiteral("AutoCAD R14") : QStringLiteral("AutoCAD Map 2000i");

    SettingsHive machine(Hive::LocalMachine);
    const QString releaseKey = autodeskKey + '\\' + product.release;
    writeIfMissing(machine, autodeskKey, "CurVer", product.release);
    writeIfMissing(machine, releaseKey, "CurVer", ownKey);
    writeIfMissing(machine, releaseKey + '\\' + ownKey, "ProductName", ownName);
    writeIfMissing(machine, releaseKey + '\\' + ownKey, "Release", product.acadver);

    product.key = text(machine, releaseKey, "CurVer");
    product.name = text(machine, releaseKey + '\\' + product.key, "ProductName");
    // A product key prepared without a ProductName falls back to this personality's name.
    if (product.name.isEmpty())
        product.name = ownName;
    product.profilesKey = releaseKey + '\\' + product.key + "\\Profiles";

    SettingsHive user(Hive::CurrentUser);
    // The empty value name addresses the key's default value, which holds the active profile's
    // name.
    writeIfMissing(user, product.profilesKey, "", defaultProfile);
    const QString installed = r14 ? QStringLiteral("/opt/cad-standin/r14") : QStringLiteral("/opt/cad-standin/2000");
    // Two directories separated by a semicolon, for R14
    // /opt/cad-standin/r14/support;/opt/cad-standin/r14/fonts.
    writeIfMissing(user, generalKey(product, defaultProfile), supportPathValue,
                   installed + "/support;" + installed + "/fonts");
    writeIfMissing(user, generalKey(product, defaultProfile), plotStyleValue, installed + "/plot styles");
    return product;
}

} // namespace

// install runs in the initialiser list, so the product's keys and default profile exist before
// loadProfile reads the active profile's paths.
Session::Session(Options options)
    : m_options(std::move(options)), m_product(install(m_options.personality)), m_journal(m_options.journalFile)
{
    m_sinceStart.start();
    m_variables.insert("ACADVER", m_product.acadver);
    m_variables.insert("SDI", m_options.sdi);
    m_variables.insert("USERS1", QString());
    m_variables.insert("MEASUREMENT", 1);
    loadProfile();
    newDocument();
}

// Read from the user hive on every call, so it reflects the value currently stored rather than a
// cached one.
QString Session::activeProfile() const
{
    return text(SettingsHive(Hive::CurrentUser), m_product.profilesKey, "");
}

// Both paths come from the General key of whichever profile is active at the time of the call.
void Session::loadProfile()
{
    const SettingsHive user(Hive::CurrentUser);
    m_supportPath = text(user, generalKey(m_product, activeProfile()), supportPathValue);
    m_printerStyleSheetPath = text(user, generalKey(m_product, activeProfile()), plotStyleValue);
}

// Only a profile whose key exists can be made active; the paths are then reloaded from it.
void Session::setActiveProfile(const QString &name)
{
    SettingsHive user(Hive::CurrentUser);
    if (!user.keyExists(m_product.profilesKey + '\\' + name))
        throw std::runtime_error("ActiveProfile: no profile " + name.toStdString());
    write(user, m_product.profilesKey, "", name);
    loadProfile();
}

// Copies only the values under the source's General key, overwriting same-named values in the
// target's General key; the active profile and the loaded paths stay unchanged.
void Session::copyProfile(const QString &from, const QString &to)
{
    SettingsHive user(Hive::CurrentUser);
    if (!user.keyExists(m_product.profilesKey + '\\' + from) || to.trimmed().isEmpty())
        throw std::runtime_error("CopyProfile: cannot copy " + from.toStdString());
    for (const QString &name : user.valueNames(generalKey(m_product, from)))
        write(user, generalKey(m_product, to), name, text(user, generalKey(m_product, from), name));
}

void Session::setSupportPath(const QString &path)
{
    m_supportPath = path;
    // Without supportPathPersists the new path lives only in this session and the profile keeps
    // the old one.
    if (m_options.supportPathPersists) {
        SettingsHive user(Hive::CurrentUser);
        write(user, generalKey(m_product, activeProfile()), supportPathValue, path);
    }
}

// Unlike the support path, the plot-style path is always written to the active profile.
void Session::setPrinterStyleSheetPath(const QString &path)
{
    m_printerStyleSheetPath = path;
    SettingsHive user(Hive::CurrentUser);
    write(user, generalKey(m_product, activeProfile()), plotStyleValue, path);
}

} // namespace cadstandin
