#include "platform/desktopopener.h"
#include "support/eventually.h"
#include "support/scopedenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <list>

using namespace platform;

namespace {

// A desktop of the test's own: the freedesktop.org folders point into a temporary folder
// (the MIME database itself is the system's), no desktop environment is named, and the
// programs registered are those the test writes into its mimeapps.list.
class DesktopAssociations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        for (const char *folder : {"config", "data/applications", "system"})
            ASSERT_TRUE(QDir().mkpath(m_home.filePath(QString::fromLatin1(folder))));
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/mime"), m_home.filePath(QStringLiteral("system/mime"))));
        set("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")));
        set("XDG_CONFIG_DIRS", m_home.filePath(QStringLiteral("config")));
        set("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")));
        set("XDG_DATA_DIRS", m_home.filePath(QStringLiteral("system")));
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "MATE_DESKTOP_SESSION_ID"})
            unset(name);
        m_workbook = file(QStringLiteral("Bilanz.xlsx"), "PK\x03\x04");
        m_table = file(QStringLiteral("Flächen.csv"), "Nutzung;Fläche\r\n");
    }

    // Each program a desktop entry (running `exec`, by default a program that exists) and the
    // default for its type in mimeapps.list.
    void registerPrograms(const QList<std::pair<QByteArray, QByteArray>> &programs, const QByteArray &exec = "true %u")
    {
        QFile list(m_home.filePath(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\n");
        for (const auto &[type, entry] : programs) {
            list.write(type + '=' + entry + '\n');
            QFile desktop(m_home.filePath(QStringLiteral("data/applications/") + QString::fromLatin1(entry)));
            ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
            desktop.write("[Desktop Entry]\nType=Application\nName=" + entry + "\nExec=" + exec + '\n');
        }
    }

    // A program that notes each start, its arguments on one line, in the file `startsLog`.
    QByteArray recordingProgram()
    {
        const QString program = m_home.filePath(QStringLiteral("programm"));
        QFile script(program);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$*\" >> '" + startsLog().toLocal8Bit() + "'\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        return program.toLocal8Bit();
    }
    QString startsLog() const { return m_home.filePath(QStringLiteral("starts.log")); }
    QStringList starts() const
    {
        QFile log(startsLog());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QUrl file(const QString &name, const QByteArray &bytes)
    {
        QFile out(m_home.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    }
    QUrl folder() const { return QUrl::fromLocalFile(m_home.filePath(QStringLiteral("data"))); }

    QUrl m_workbook, m_table;

private:
    void set(const char *name, const QString &value) { m_environment.emplace_back(name, value.toLocal8Bit()); }
    void unset(const char *name) { m_environment.emplace_back(name, std::nullopt); }

    QTemporaryDir m_home;
    std::list<testsupport::ScopedEnv> m_environment; // put back when the test ends
};

} // namespace

TEST_F(DesktopAssociations, TypesAreTheFilesOwnAndItsAncestorsOrTheFolderOrTheAddressScheme)
{
    const QStringList table = programTypesFor(m_table);
    EXPECT_EQ(table.value(0), "text/csv");
    EXPECT_TRUE(table.contains("text/plain"));
    EXPECT_FALSE(table.contains("application/octet-stream"));
    EXPECT_EQ(programTypesFor(folder()), QStringList{"inode/directory"});
    EXPECT_EQ(programTypesFor(QUrl("https://www.talvoro.de/")), QStringList{"x-scheme-handler/https"});
    EXPECT_EQ(programTypesFor(QUrl("mailto:support@talvoro.de")), QStringList{"x-scheme-handler/mailto"});
}

// Without a registered program nothing is handed to the desktop and the caller learns it,
// so it can tell the user where the file is.
TEST_F(DesktopAssociations, NothingRegisteredMeansNoProgramAndOpenFails)
{
    for (const QUrl &url : {m_workbook, m_table, folder(), QUrl("https://www.talvoro.de/"),
                            QUrl("mailto:support@talvoro.de")}) {
        EXPECT_FALSE(FreedesktopOpener().open(url)) << url.toString().toStdString();
    }
}

TEST_F(DesktopAssociations, ARegisteredProgramForTheTypeOrAnAncestorCounts)
{
    registerPrograms({{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "tabelle.desktop"},
                      {"text/plain", "editor.desktop"},
                      {"inode/directory", "dateien.desktop"},
                      {"x-scheme-handler/mailto", "post.desktop"}});
    EXPECT_TRUE(hasProgramFor(m_workbook));
    EXPECT_TRUE(hasProgramFor(m_table)); // a text editor takes a CSV file
    EXPECT_TRUE(hasProgramFor(folder()));
    EXPECT_TRUE(hasProgramFor(QUrl("mailto:support@talvoro.de")));
    EXPECT_FALSE(hasProgramFor(QUrl("https://www.talvoro.de/")));
}

// What was looked up is what is started: a program registered only for an ancestor of the
// file's type takes the file (xdg-open would pass it over and still be reported as success).
TEST_F(DesktopAssociations, TheProgramLookedUpIsTheOneStartedWithTheFileOrAddress)
{
    registerPrograms({{"application/zip", "archiv.desktop"}, {"x-scheme-handler/mailto", "post.desktop"}},
                     recordingProgram() + " --zeigen %f");
    EXPECT_TRUE(FreedesktopOpener().open(m_workbook));
    EXPECT_TRUE(FreedesktopOpener().open(QUrl("mailto:support@talvoro.de")));
    EXPECT_TRUE(testsupport::eventually([this] { return starts().size() == 2; })) << starts().join(" | ").toStdString();
    QStringList started = starts();
    started.sort();
    EXPECT_EQ(started, (QStringList{"--zeigen " + m_workbook.toLocalFile(), "--zeigen mailto:support@talvoro.de"}));
}
