#pragma once

#include <QString>

namespace platform {

// A new folder for intermediate files that only this user may enter, removed with all it
// holds when the object goes. Made with mkdtemp, so that a refusal keeps the cause the
// system gave (QTemporaryDir gives only an English text).
class TemporaryFolder
{
public:
    // Named after `pathTemplate`, whose trailing "XXXXXX" become a unique part; without one
    // in the system's temporary folder (QDir::tempPath(), so TMPDIR counts).
    explicit TemporaryFolder(const QString &pathTemplate = {});
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const;
    // Why the folder could not be made, for the planner, with the system's cause:
    // "In /tmp/fehlt lässt sich kein temporärer Ordner anlegen. Den Ordner gibt es nicht."
    const QString &failure() const { return m_failure; }

private:
    QString m_path;
    QString m_failure;
};

} // namespace platform
