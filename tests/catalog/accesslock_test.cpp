// The catalogue's access lock: the stored forms and the checks of a typed password.

#include "catalog/accesslock.h"

#include "maker/registry.h"
#include "support/tempinstallation.h"

#include <gtest/gtest.h>

using namespace catalog;

namespace {

const QString key = "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Objektverwaltung";

TEST(AccessLock, EmptyLockOpensOnlyForEmptyText)
{
    EXPECT_TRUE(passwordMatches("", ""));
    EXPECT_TRUE(passwordMatches("", "   "));
    EXPECT_FALSE(passwordMatches("", "x"));
}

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

} // namespace
