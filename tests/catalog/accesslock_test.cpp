// The catalogue's access lock: the stored forms and the checks of a typed password.

#include "catalog/accesslock.h"

#include "maker/registry.h"
#include "support/tempinstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace catalog;

namespace {

// Registry key whose "Passwort" value holds the lock; writing it directly with RegistryWrite
// leaves a plain, unhashed value there.
const QString key = "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Objektverwaltung";

// An empty stored value means no lock: the typed text is trimmed before the comparison, so blanks
// still count as empty, while any real character is refused.
TEST(AccessLock, EmptyLockOpensOnlyForEmptyText)
{
    EXPECT_TRUE(passwordMatches("", ""));
    EXPECT_TRUE(passwordMatches("", "   "));
    EXPECT_FALSE(passwordMatches("", "x"));
}

// hashPassword trims its input, so "  Geheim1 " and "Geheim1" check the same; the result is an
// argon2id encoding without the clear text, and an empty typed text never matches it.
TEST(AccessLock, HashedValueChecksTheTrimmedTextCaseSensitively)
{
    const QString stored = hashPassword("  Geheim1 ");
    EXPECT_TRUE(isHashedPassword(stored));
    EXPECT_TRUE(stored.startsWith("$argon2id$v=19$m="));
    EXPECT_FALSE(stored.contains("Geheim1"));
    EXPECT_TRUE(passwordMatches(stored, "Geheim1"));
    EXPECT_TRUE(passwordMatches(stored, " Geheim1  "));
    EXPECT_FALSE(passwordMatches(stored, "geheim1"));
    EXPECT_FALSE(passwordMatches(stored, ""));
    // A new salt every time.
    EXPECT_NE(hashPassword("Geheim1"), stored);
}

// A plain stored value is compared exactly after trimming; storePassword then replaces it with a
// hash, and storing only blanks sets the value to "", which removes the lock.
TEST(AccessLock, OlderValueStillOpensAndIsHashedAtTheNextSave)
{
    testsupport::TempInstallation installation;
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, key, "Passwort", "Alt-Wort"));
    EXPECT_FALSE(isHashedPassword(storedPassword()));
    EXPECT_TRUE(passwordMatches(storedPassword(), " Alt-Wort "));
    EXPECT_FALSE(passwordMatches(storedPassword(), "alt-wort"));
    EXPECT_FALSE(passwordMatches(storedPassword(), "Alt-Wor"));

    ASSERT_TRUE(storePassword(" Alt-Wort "));
    EXPECT_TRUE(isHashedPassword(storedPassword()));
    EXPECT_FALSE(storedPassword().contains("Alt-Wort"));
    EXPECT_TRUE(passwordMatches(storedPassword(), "Alt-Wort"));

    ASSERT_TRUE(storePassword("   "));
    EXPECT_EQ(storedPassword(), "");
}

// A store that cannot be read keeps the lock shut and is not written over: a damaged file and
// a folder in the file's place.
TEST(AccessLock, UnreadableStoreIsReportedAndNeverWrittenOver)
{
    // The same checks run for two ways the hive can be unreadable: true truncates the file to half
    // its size, false puts a directory of the same name in its place.
    for (const bool damaged : {true, false}) {
        testsupport::TempInstallation installation;
        ASSERT_TRUE(storePassword("Geheim"));
        const QString hive = installation.localMachineHiveFile();
        QByteArray cut;
        if (damaged) {
            QFile file(hive);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // The first half is kept in cut so that the end of the loop can prove the refused
            // stores left these bytes untouched.
            cut = file.read(file.size() / 2);
            ASSERT_TRUE(file.resize(cut.size()));
        } else {
            ASSERT_TRUE(QFile::remove(hive));
            ASSERT_TRUE(QDir().mkdir(hive));
        }
        // storedPassword has to throw LockUnreadable here rather than return a value, since an
        // empty return would pass passwordMatches for empty text.
        try {
            storedPassword();
            ADD_FAILURE() << "no error for an unreadable store, damaged " << damaged;
        } catch (const LockUnreadable &problem) {
            // The exception text names the hive path, and unreadableLockMessage builds the German
            // message shown to the user from it.
            EXPECT_TRUE(QString::fromStdString(problem.what()).contains(hive)) << problem.what();
            EXPECT_TRUE(unreadableLockMessage(problem).startsWith("Ich kann das Passwort der Objektverwaltung nicht lesen."));
        }
        // Both clearing and changing the lock are refused, so neither can overwrite the unreadable
        // store.
        EXPECT_FALSE(storePassword("")) << damaged;
        EXPECT_FALSE(storePassword("Neu")) << damaged;
        if (damaged) {
            QFile file(hive);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), cut);
        } else {
            EXPECT_TRUE(QFileInfo(hive).isDir());
        }
    }
}

} // namespace
