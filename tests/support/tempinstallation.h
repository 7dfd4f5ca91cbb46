#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A throw-away installation tree for one test: the work directory DBK and its sibling
// folders below a fresh temporary root, and private settings-store files for both hives
// (the environment variables that point the settings store at them are set for the
// lifetime of the object and restored afterwards).
class TempInstallation
{
public:
    TempInstallation();
    ~TempInstallation();
    TempInstallation(const TempInstallation &) = delete;
    TempInstallation &operator=(const TempInstallation &) = delete;

    QString root() const;                        // the folder holding DBK, SYS, ...
    QString folder(const QString &name) const;   // root()/name, e.g. folder("SYS")
    QString dbk() const { return folder(QStringLiteral("DBK")); }
    QString currentUserHiveFile() const;
    QString localMachineHiveFile() const;

    // Writes bytes to a file below root() (folders created), returns its full path.
    QString writeFile(const QString &relativePath, const QByteArray &bytes) const;

    static const QStringList &folderNames();

private:
    QTemporaryDir m_dir;
    QByteArray m_savedUserHive;
    QByteArray m_savedMachineHive;
};

} // namespace testsupport
