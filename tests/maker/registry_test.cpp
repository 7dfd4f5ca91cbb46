/*
 * Checks the registry helpers against a temporary installation: values are written with
 * RegistryWrite or the Class_HKLM and Class_HKCU objects and read back as text, integer or yes/no.
 * The tests cover lookups that differ in letter case, missing values, separate hives and a write
 * that cannot reach its hive file.
 */
#include "maker/registry.h"
#include "support/tempinstallation.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace maker;

namespace {
// Key path used by the free-function tests and by the failing-write test, in either hive.
const QString kExtras = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras");
}

TEST(Registry, ReadsEachValueInEitherStoredForm)
{
    testsupport::TempInstallation inst;
    ASSERT_TRUE(RegistryWrite(HKEY_CURRENT_USER, kExtras, "Language", "ENGLISH"));
    ASSERT_TRUE(RegistryWrite(HKEY_CURRENT_USER, kExtras, "Allgemein-Beenden_Bestätigen", 1));
    ASSERT_TRUE(RegistryWrite(HKEY_CURRENT_USER, kExtras, "Zahltext", " 42 "));

    // Value names match regardless of case, so "language" finds "Language". An integer value reads
    // back as its decimal text, and text with spaces around a number, such as " 42 ", reads as
    // that number.
    EXPECT_EQ(RegistryReadString(HKEY_CURRENT_USER, kExtras, "language"), "ENGLISH");
    EXPECT_EQ(RegistryReadString(HKEY_CURRENT_USER, kExtras, "Allgemein-Beenden_Bestätigen"), "1");
    EXPECT_EQ(RegistryReadInt(HKEY_CURRENT_USER, kExtras, "Allgemein-Beenden_Bestätigen"), 1);
    EXPECT_EQ(RegistryReadInt(HKEY_CURRENT_USER, kExtras, "Zahltext"), 42);
    // Text that is no number reads as 0, and a missing value reads as empty text or 0.
    EXPECT_EQ(RegistryReadInt(HKEY_CURRENT_USER, kExtras, "Language"), 0);
    EXPECT_EQ(RegistryReadString(HKEY_CURRENT_USER, kExtras, "Fehlt"), "");
    EXPECT_EQ(RegistryReadInt(HKEY_CURRENT_USER, kExtras, "Fehlt"), 0);
    // the hives are apart
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, kExtras, "Language"), "");
}

TEST(Registry, YesNoSettingsReadFromTextOrInteger)
{
    testsupport::TempInstallation inst;
    // Each case stores text or a 32-bit integer and expects true, false, or nullopt when the
    // stored value is no yes/no. Text counts only as "1" or "0", while any nonzero integer, 5
    // included, counts as true.
    struct Case { const char *name; std::variant<QString, qint32> stored; std::optional<bool> expected; };
    const Case cases[] = {
        {"TextEins", QStringLiteral("1"), true},   {"TextNull", QStringLiteral("0"), false},
        {"ZahlEins", 1, true},                     {"ZahlNull", 0, false},
        {"ZahlFuenf", 5, true},                    {"TextJa", QStringLiteral("ja"), std::nullopt},
        {"TextLeer", QString(), std::nullopt},     {"TextZwei", QStringLiteral("2"), std::nullopt},
    };
    for (const Case &c : cases) {
        const bool written = std::holds_alternative<QString>(c.stored)
                                 ? RegistryWrite(HKEY_CURRENT_USER, kExtras, c.name, std::get<QString>(c.stored))
                                 : RegistryWrite(HKEY_CURRENT_USER, kExtras, c.name, std::get<qint32>(c.stored));
        ASSERT_TRUE(written);
        EXPECT_EQ(RegistryReadYesNo(HKEY_CURRENT_USER, kExtras, c.name), c.expected) << c.name;
    }
    EXPECT_EQ(RegistryReadYesNo(HKEY_CURRENT_USER, kExtras, "Fehlt"), std::nullopt);
}

TEST(Registry, ClassesWriteDefaultValuesAndListSubkeys)
{
    testsupport::TempInstallation inst;
    const Class_HKLM machine;
    // An empty value name stands for the key's default value.
    ASSERT_TRUE(machine.WriteString("Software\\Classes\\.dwg", "", "AutoCAD.Drawing"));
    ASSERT_TRUE(machine.WriteString("Software\\Classes\\.DXF", "", "AutoCAD.DXF"));
    ASSERT_TRUE(machine.WriteInt("Software\\Classes\\AutoCAD.Drawing", "EditFlags", 0));
    // Key paths and value names match regardless of case.
    EXPECT_EQ(machine.GetString("software\\classes\\.DWG", ""), "AutoCAD.Drawing");
    EXPECT_EQ(machine.GetInt("Software\\Classes\\AutoCAD.Drawing", "editflags"), 0);
    // A leading backslash is accepted and subkeys come back in their stored spelling; the HKCU
    // hive lists none of what was written under HKLM.
    EXPECT_EQ(machine.Get_SubKey_ValueNames("\\Software\\Classes"),
              (QStringList{".dwg", ".DXF", "AutoCAD.Drawing"}));
    EXPECT_TRUE(Class_HKCU().Get_SubKey_ValueNames("Software\\Classes").isEmpty());
}

TEST(Registry, AFailedWriteAnswersFalse)
{
    testsupport::TempInstallation inst;
    // A directory made at the path of the current user's hive file keeps the hive from being
    // written, so both the free function and Class_HKCU answer false.
    ASSERT_TRUE(QDir().mkpath(inst.currentUserHiveFile()));
    EXPECT_FALSE(RegistryWrite(HKEY_CURRENT_USER, kExtras, "Language", "ENGLISH"));
    EXPECT_FALSE(Class_HKCU().WriteInt(kExtras, "X", 1));
}
