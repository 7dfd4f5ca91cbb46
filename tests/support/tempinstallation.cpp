/*
 * Builds a throw-away installation: a temporary root holding the nine folders of folderNames(),
 * with the two settings-store environment variables pointed at hive files below root/settings. The
 * old values of both variables are read in the initializer list, before the constructor body
 * overwrites them, and the destructor puts them back. The root goes away with the QTemporaryDir
 * member, which is destroyed after the destructor body has restored the environment.
 */
#include "support/tempinstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace testsupport {

namespace {
constexpr const char *kUserHiveVariable = "BRELVANE_HKCU_FILE";
constexpr const char *kMachineHiveVariable = "BRELVANE_HKLM_FILE";
} // namespace

const QStringList &TempInstallation::folderNames()
{
    // Built once on first call and shared by every instance.
    static const QStringList names{"DBK", "SYS", "PRG", "GFK", "USR", "MNU", "DGM", "INI", "HLP"};
    return names;
}

TempInstallation::TempInstallation()
    : m_savedUserHive(qgetenv(kUserHiveVariable)),
      m_savedMachineHive(qgetenv(kMachineHiveVariable))
{
    // A missing root or folder throws, so no test runs in a partial tree.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary installation folder");
    for (const QString &name : folderNames()) {
        if (!QDir(m_dir.path()).mkpath(name))
            throw std::runtime_error("cannot create installation sub-folder");
    }
    // Only the paths are set; neither the hive files nor the settings folder are made here.
    qputenv(kUserHiveVariable, currentUserHiveFile().toLocal8Bit());
    qputenv(kMachineHiveVariable, localMachineHiveFile().toLocal8Bit());
}

TempInstallation::~TempInstallation()
{
    const auto restore = [](const char *name, const QByteArray &value) {
        // qgetenv gives a null array for a variable that was not set, so null means unset it again
        // rather than leave it set to empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore(kUserHiveVariable, m_savedUserHive);
    restore(kMachineHiveVariable, m_savedMachineHive);
}

QString TempInstallation::root() const { return m_dir.path(); }

QString TempInstallation::folder(const QString &name) const
{
    return m_dir.path() + QLatin1Char('/') + name;
}

QString TempInstallation::currentUserHiveFile() const
{
    return m_dir.path() + QStringLiteral("/settings/HKEY_CURRENT_USER.hive");
}

QString TempInstallation::localMachineHiveFile() const
{
    return m_dir.path() + QStringLiteral("/settings/HKEY_LOCAL_MACHINE.hive");
}

QString TempInstallation::writeFile(const QString &relativePath, const QByteArray &bytes) const
{
    const QString path = m_dir.path() + QLatin1Char('/') + relativePath;
    // Parent folders are made first, e.g. "SYS/a/b.ini" creates root/SYS/a; a failure here shows
    // up as the open below failing.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write throws just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
    return path;
}

} // namespace testsupport
