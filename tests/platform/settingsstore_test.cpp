/*
 * Checks SettingsHive, a store of keys holding named text or integer values. Each hive is kept in
 * a JSON file. What one instance stores is read by another instance opened later on the same file.
 * Key paths and value names match ignoring case but keep their first spelling. A malformed file is
 * read as empty, and lastError names its path. The first successful write then keeps the old bytes
 * beside it as ".damaged". A failed write is reported and leaves the stored values unchanged.
 * TempInstallation points the default hive files into a temporary folder.
 */
#include "platform/settingsstore.h"
#include "support/tempinstallation.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using platform::Hive;
using platform::SettingsHive;
using platform::SettingValue;

namespace {

// The root key path, with backslash separators, that the tests store under.
const QString kRoot = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5");

// An unreadable file gives empty bytes, so the comparison fails instead of the test stopping.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SettingsStore, KeepsTextIntegerAndDefaultValuesAcrossInstances)
{
    testsupport::TempInstallation inst;
    {
        SettingsHive hive(Hive::CurrentUser);
        ASSERT_TRUE(hive.setValue(kRoot + "\\Extras", "Language", QStringLiteral("ENGLISH")));
        ASSERT_TRUE(hive.setValue(kRoot + "\\Fenster", "Breite", 800));
        ASSERT_TRUE(hive.setValue(kRoot + "\\Fenster", "", QStringLiteral("Standard")));
        ASSERT_TRUE(hive.setValue(kRoot, "Größe", -1));
        EXPECT_TRUE(hive.lastError().isEmpty());
    }
    // The writing instance was destroyed at the end of the block, and this one opens the same file
    // by its path.
    const SettingsHive hive(inst.currentUserHiveFile());
    struct Case { QString key, name; std::optional<SettingValue> expected; };
    // Key segments and value names match in any case. Empty segments from leading, doubled or
    // trailing separators are skipped. An empty name means the key's default value. Case folding
    // stops short of turning ß into SS.
    const Case cases[] = {
        {kRoot + "\\Extras", "Language", QStringLiteral("ENGLISH")},
        {"software\\TALVORO\\brelvane\\morvellian5\\extras", "LANGUAGE", QStringLiteral("ENGLISH")},
        {"\\" + kRoot + "\\\\Fenster\\", "Breite", 800},       // stray separators are ignored
        {kRoot + "\\Fenster", "", QStringLiteral("Standard")},   // the key's default value
        {kRoot, "GRÖSSE", std::nullopt},                         // ignoring case is not folding ß
        {kRoot, "größe", -1},
        {kRoot + "\\Fenster", "Hoehe", std::nullopt},
        {kRoot + "\\Fehlt", "Breite", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hive.value(c.key, c.name), c.expected) << c.key.toStdString() << " / " << c.name.toStdString();
    // A partial path counts as an existing key, matched ignoring case.
    EXPECT_TRUE(hive.keyExists("SOFTWARE\\talvoro"));
    EXPECT_FALSE(hive.keyExists("SOFTWARE\\Fehlt"));
    // Nothing was written to the local-machine hive, so not even SOFTWARE exists there.
    EXPECT_FALSE(SettingsHive(Hive::LocalMachine).keyExists("SOFTWARE"));
}

TEST(SettingsStore, EnumeratesSubkeysInNameOrderAndValuesInCreationOrder)
{
    testsupport::TempInstallation inst;
    SettingsHive hive(Hive::LocalMachine);
    // "EXTRAS\\Tief" reuses the existing "extras" key, which keeps its first spelling.
    for (const char *sub : {"Projekte", "extras", "Fenster", "EXTRAS\\Tief"})
        ASSERT_TRUE(hive.setValue(kRoot + "\\" + sub, "x", 1));
    for (const char *name : {"Y", "", "x", "Breite"})
        ASSERT_TRUE(hive.setValue(kRoot + "\\Fenster", name, QStringLiteral("v")));
    // Setting "BREITE" replaces the existing value in place. It keeps the name's first spelling
    // and its position, and its type changes to integer.
    ASSERT_TRUE(hive.setValue(kRoot + "\\Fenster", "BREITE", 3));   // same value, now an integer

    // Subkeys come sorted by name ignoring case, while values keep the order they were created in.
    EXPECT_EQ(hive.subKeyNames(kRoot), (QStringList{"extras", "Fenster", "Projekte"}));
    EXPECT_EQ(hive.valueNames(kRoot + "\\fenster"), (QStringList{"x", "Y", "", "Breite"}));
    EXPECT_EQ(hive.value(kRoot + "\\Fenster", "breite"), SettingValue(3));
    EXPECT_TRUE(hive.subKeyNames("Fehlt").isEmpty());
}

TEST(SettingsStore, MalformedFileGivesDefaultsAndAClearErrorAndIsKeptBeforeAWrite)
{
    // Each file breaks one rule. Examples are a file that is not a JSON object, a missing or wrong
    // format or version, a value with both text and integer, and an integer that is fractional or
    // beyond 32 bits. Others are text that is not a string, names or subkeys that repeat ignoring
    // case, a subkey without a name, and values given as an object.
    const QByteArray files[] = {
        "kein JSON",
        "[]",
        R"({"values": []})",
        R"({"format": "Brelvane settings hive", "version": 2})",
        R"({"format": "Brelvane settings hive", "version": 1, "values": [{"name": "a", "text": "x", "integer": 1}]})",
        R"({"format": "Brelvane settings hive", "version": 1, "values": [{"name": "a", "integer": 1.5}]})",
        R"({"format": "Brelvane settings hive", "version": 1, "values": [{"name": "a", "integer": 5000000000}]})",
        R"({"format": "Brelvane settings hive", "version": 1, "values": [{"name": "a", "integer": 1e300}]})",
        R"({"format": "Brelvane settings hive", "version": 1, "values": [{"name": "a", "text": 7}]})",
        R"({"format": "Brelvane settings hive", "version": 1, "values": [{"name": "a", "text": "x"}, {"name": "A", "text": "y"}]})",
        R"({"format": "Brelvane settings hive", "version": 1, "subkeys": [{"values": []}]})",
        R"({"format": "Brelvane settings hive", "version": 1, "subkeys": [{"name": "K", "values": {"a": 1}}]})",
        R"({"format": "Brelvane settings hive", "version": 1, "subkeys": [{"name": "K"}, {"name": "k"}]})",
    };
    for (const QByteArray &bytes : files) {
        // A fresh installation keeps every case apart.
        testsupport::TempInstallation inst;
        const QString path = inst.writeFile("settings/HKEY_CURRENT_USER.hive", bytes);
        SettingsHive hive(Hive::CurrentUser);
        EXPECT_EQ(hive.value("", "a"), std::nullopt) << bytes.constData();
        EXPECT_TRUE(hive.lastError().contains(path)) << bytes.constData();

        // Writing over a damaged file succeeds. The old bytes stay in ".damaged" and the error is
        // cleared.
        ASSERT_TRUE(hive.setValue("K", "a", 1)) << bytes.constData();
        EXPECT_EQ(readAll(path + ".damaged"), bytes);
        EXPECT_EQ(hive.value("k", "A"), SettingValue(1));
        EXPECT_TRUE(hive.lastError().isEmpty());
    }
}

TEST(SettingsStore, AFailedWriteIsReportedAndChangesNothing)
{
    testsupport::TempInstallation inst;
    // the hive's path is taken by a folder: the file can be neither read nor replaced
    ASSERT_TRUE(QDir().mkpath(inst.currentUserHiveFile()));
    SettingsHive hive(Hive::CurrentUser);
    EXPECT_FALSE(hive.setValue(kRoot, "WorkDir", QStringLiteral("/x")));
    EXPECT_TRUE(hive.lastError().contains(inst.currentUserHiveFile()));
    // The failed write left nothing in memory either.
    EXPECT_EQ(hive.value(kRoot, "WorkDir"), std::nullopt);

    // the hive's folder cannot be created because a file stands in its way
    inst.writeFile("blocker", "x");
    // The hive's folder would have to be created where a plain file already stands.
    SettingsHive blocked(inst.root() + "/blocker/HKEY_LOCAL_MACHINE.hive");
    EXPECT_FALSE(blocked.setValue(kRoot, "WorkDir", QStringLiteral("/x")));
    EXPECT_FALSE(blocked.lastError().isEmpty());
}

TEST(SettingsStore, HiveFilesComeFromTheEnvironmentOrTheConfigurationFolder)
{
    {
        testsupport::TempInstallation inst;
        // Inside a TempInstallation the defaults are that installation's hive files.
        EXPECT_EQ(SettingsHive::defaultFile(Hive::CurrentUser), inst.currentUserHiveFile());
        EXPECT_EQ(SettingsHive::defaultFile(Hive::LocalMachine), inst.localMachineHiveFile());
    }
    // The variable is cleared so the default falls back to the configuration folder, and it is
    // restored afterwards.
    const QByteArray saved = qgetenv("BRELVANE_HKCU_FILE");
    qunsetenv("BRELVANE_HKCU_FILE");
    EXPECT_TRUE(SettingsHive::defaultFile(Hive::CurrentUser).endsWith("/brelvane-morvellian5/HKEY_CURRENT_USER.hive"));
    if (!saved.isNull())
        qputenv("BRELVANE_HKCU_FILE", saved);
}
