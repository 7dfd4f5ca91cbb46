#include "maker/dbstructure.h"
#include "platform/recordingmessageservice.h"
#include "support/familyopener.h"
#include "support/tempinstallation.h"
#include "xbase/errors.h"
#include "xbase/file.h"
#include "xbase/killedatwrite.h"
#include "xbase/tempdir.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

using namespace maker;

namespace {

struct FieldEntry
{
    const char *name, *type;
    int length, decimals;
    const char *defaultValue;
};

class RecordingProgress : public UpgradeProgress
{
public:
    void begin(int fields, quint32 records) override { log << QStringLiteral("begin %1 %2").arg(fields).arg(records); }
    void fieldStarted(int number, const QString &name) override { log << QStringLiteral("field %1 %2").arg(number).arg(name); }
    void recordStarted(quint32, const QString &statusLine) override { lastLine = statusLine; }
    void end() override { log << "end"; }
    QStringList log;
    QString lastLine;
};

// A dictionary for the table KUNDEN (number 7): its fields in an order that is not the
// name order, and two orders.
class DictionaryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setWorkDirectory(m_install.dbk());
        ASSERT_TRUE(MYSERVER::CREATE("DATABASE", {{"NR", "N", 4, 0}, {"DBF_NAME", "C", 20, 0}}));
        ASSERT_TRUE(MYSERVER::CREATE("STRUCTURE", {{"NR", "N", 4, 0}, {"NAME", "C", 10, 0}, {"TYPE", "C", 1, 0},
                                                   {"LENGTH", "N", 3, 0}, {"DECS", "N", 2, 0},
                                                   {"DEFAULT", "C", 30, 0}}));
        ASSERT_TRUE(MYSERVER::CREATE("INDEX", {{"NR", "N", 4, 0}, {"FILENAME", "C", 12, 0},
                                               {"INDEXNAME", "C", 10, 0}, {"INDEXKEY", "C", 60, 0}}));
        ASSERT_TRUE(MYSERVER::CREATE("HELFER", {{"X", "C", 1, 0}}));
        MYSERVER database("DATABASE");
        add(database, {{"NR", 3}, {"DBF_NAME", "ANDERE"}});
        add(database, {{"NR", 7}, {"DBF_NAME", "Kunden"}});
        MYSERVER structure("STRUCTURE");
        const FieldEntry fields[] = {{"ORT", "C", 20, 0, ""},       {"NAME", "C", 20, 0, ""},
                                     {"MENGE", "N", 8, 2, "0"},     {"DATUM", "D", 8, 0, "01.01.2002"},
                                     {"NOTIZ", "M", 10, 0, ""},     {"NAMEZUSATZ", "C", 10, 0, "  z  "}};
        for (const FieldEntry &f : fields)
            add(structure, {{"NR", 7}, {"NAME", f.name}, {"TYPE", f.type}, {"LENGTH", f.length},
                            {"DECS", f.decimals}, {"DEFAULT", f.defaultValue}});
        add(structure, {{"NR", 3}, {"NAME", "ZAHL"}, {"TYPE", "N"}, {"LENGTH", 3}, {"DECS", 0}, {"DEFAULT", ""}});
        add(structure, {{"NR", 3}, {"NAME", "NAME"}, {"TYPE", "C"}, {"LENGTH", 5}, {"DECS", 0}, {"DEFAULT", "x"}});
        MYSERVER index("INDEX");
        add(index, {{"NR", 7}, {"FILENAME", "KUNDEN"}, {"INDEXNAME", "NAME"}, {"INDEXKEY", "UPPER(NAME)"}});
        add(index, {{"NR", 7}, {"FILENAME", "KUNDEN"}, {"INDEXNAME", "ORT"}, {"INDEXKEY", "UPPER(ORT)+NAME"}});
    }
    void TearDown() override { setWorkDirectory({}); }

    static void add(MYSERVER &server, const QList<QPair<QString, QVariant>> &values)
    {
        ASSERT_TRUE(server.APPEND());
        for (const auto &[field, value] : values)
            ASSERT_TRUE(server.FIELDPUT(field, value)) << field.toStdString() << server.STATUS().toStdString();
        ASSERT_TRUE(server.COMMIT());
    }
    bool exists(const QString &name) const { return QFile::exists(m_install.dbk() + "/" + name); }

    // KUNDEN with two of the dictionary's fields, a memo, three records (one deleted) and an index.
    void makeOldTable()
    {
        ASSERT_TRUE(MYSERVER::CREATE("KUNDEN", {{"NAME", "C", 20, 0}, {"NOTIZ", "M", 10, 0}}));
        MYSERVER table("KUNDEN");
        for (const char *name : {"Meier", "Schulz", "Krause"})
            add(table, {{"NAME", name}, {"NOTIZ", QStringLiteral("über ") + name}});
        ASSERT_TRUE(table.GOTO(2));
        ASSERT_TRUE(table.DELETERECORD());
        ASSERT_TRUE(table.CREATEORDER("NAME", "KUNDEN", "UPPER(NAME)"));
    }

    // KUNDEN as makeOldTable() leaves it, with a fourth record without memo and the first
    // record's memo rewritten longer, so that it moved behind the others: a copy lays the
    // memos out anew, and a record read with the other table's memo file finds another
    // record's text, or none. Any file an earlier upgrade of KUNDEN left goes first.
    void makeTableWithMovedMemo()
    {
        for (const QString &name : QDir(m_install.dbk()).entryList({"KUNDEN*"}, QDir::Files))
            ASSERT_TRUE(QFile::remove(m_install.dbk() + "/" + name)) << name.toStdString();
        makeOldTable();
        MYSERVER table("KUNDEN");
        add(table, {{"NAME", "Lehmann"}});
        ASSERT_TRUE(table.GOTO(1));
        ASSERT_TRUE(table.FIELDPUT("NOTIZ", kMovedMemo));
        ASSERT_TRUE(table.COMMIT());
    }
    inline static const QString kMovedMemo = QStringLiteral("Meier, neu: ") + QString(200, u'x');
    inline static const QStringList kMemos = {kMovedMemo, QStringLiteral("über Schulz"), QStringLiteral("über Krause"),
                                              {}};

    // Opens KUNDEN as the next program would and checks that every record reads its own memo,
    // in the old layout or the dictionary's (`upgraded`: which one must be found; none:
    // either). After an upgrade that ended (`ended`), no file of it is left but its backups
    // and KUNDEN_New; a killed one leaves its unfinished files for the next to remove.
    void expectOwnMemos(const std::string &context, std::optional<bool> upgraded, bool ended = true)
    {
        bool isNew = false;
        {
            MYSERVER table("KUNDEN");
            ASSERT_TRUE(table.USED()) << context << ": " << table.STATUS().toStdString();
            isNew = table.FCOUNT() == 6;
            if (upgraded) {
                EXPECT_EQ(isNew, *upgraded) << context;
            } else {
                EXPECT_TRUE(isNew || table.FCOUNT() == 2) << context << ": " << table.FCOUNT() << " fields";
            }
            ASSERT_EQ(table.RECCOUNT(), 4u) << context;
            for (quint32 r = 1; r <= 4; ++r) {
                ASSERT_TRUE(table.GOTO(r)) << context;
                EXPECT_EQ(table.FIELDGET("NOTIZ").toString().toStdString(), kMemos[int(r - 1)].toStdString())
                    << context << ", record " << r;
                if (isNew) {
                    EXPECT_EQ(table.FIELDGET("DATUM").toDate(), QDate(2002, 1, 1)) << context << ", record " << r;
                }
            }
        }
        if (!ended)
            return;
        const QStringList left = QDir(m_install.dbk()).entryList({"KUNDEN*"}, QDir::Files);
        for (const QString &name : left) {
            // The old table's index goes with it.
            EXPECT_TRUE(name == "KUNDEN.DBF" || name == "KUNDEN.FPT" || (name == "KUNDEN.CDX" && !isNew)
                        || name == "KUNDEN.BAK" || name == "KUNDEN.BA1" || name.startsWith("KUNDEN_New."))
                << context << ": " << name.toStdString() << " left";
        }
    }

    testsupport::TempInstallation m_install;
    platform::RecordingMessageService m_messages;
};

} // namespace

TEST_F(DictionaryTest, LookupsGiveFieldsInNameOrderOrdersAndDefaults)
{
    DBSTRUCTURE dictionary;
    ASSERT_TRUE(dictionary.USED()) << dictionary.STATUS().toStdString();
    EXPECT_TRUE(exists("DATABASE.CDX") && exists("STRUCTURE.CDX") && exists("INDEX.CDX"));
    EXPECT_EQ(dictionary.GETSTRUCTURE("kunden"), (Structure{{"DATUM", "D", 8, 0},
                                                            {"MENGE", "N", 8, 2},
                                                            {"NAME", "C", 20, 0},
                                                            {"NAMEZUSATZ", "C", 10, 0},
                                                            {"NOTIZ", "M", 10, 0},
                                                            {"ORT", "C", 20, 0}}));
    EXPECT_EQ(dictionary.GETSTRUCTURE("ANDERE"), (Structure{{"NAME", "C", 5, 0}, {"ZAHL", "N", 3, 0}}));
    EXPECT_TRUE(dictionary.GETSTRUCTURE("KUND").isEmpty());
    EXPECT_EQ(dictionary.GETINDEX("KUNDEN"), (QList<IndexRow>{{"KUNDEN", "NAME", "UPPER(NAME)"},
                                                            {"KUNDEN", "ORT", "UPPER(ORT)+NAME"}}));
    EXPECT_TRUE(dictionary.GETINDEX("ANDERE").isEmpty());
    EXPECT_EQ(dictionary.GETDEFAULTVALUE("KUNDEN", "menge"), "0");
    EXPECT_EQ(dictionary.GETDEFAULTVALUE("KUNDEN", "NAMEZUSATZ"), "  z");
    EXPECT_EQ(dictionary.GETDEFAULTVALUE("KUNDEN", "NAME"), ""); // not NAMEZUSATZ's
    EXPECT_EQ(dictionary.GETDEFAULTVALUE("KEINE", "NAME"), "");
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(DictionaryTest, AMissingDictionaryIsToldAndAnswersEmpty)
{
    QFile::remove(m_install.dbk() + "/DATABASE.DBF");
    DBSTRUCTURE dictionary;
    EXPECT_FALSE(dictionary.USED());
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Dateninkonsistenz");
    EXPECT_EQ(m_messages.boxes()[0].text,
              "Ich konnte die Datenbanken nicht initialisieren!\r\nBitte installieren Sie das Programm neu!");
    EXPECT_TRUE(dictionary.GETSTRUCTURE("KUNDEN").isEmpty());
    EXPECT_EQ(dictionary.GETDEFAULTVALUE("KUNDEN", "MENGE"), "");
}

TEST_F(DictionaryTest, TablesAndOrdersAreCreatedFromTheDictionary)
{
    MYSERVER any("HELFER"); // any server: these work on the files named
    EXPECT_TRUE(any.CREATEFROMDIC("Kunden_New"));
    MYSERVER created("KUNDEN_NEW");
    ASSERT_TRUE(created.USED());
    EXPECT_EQ(created.FCOUNT(), 6);
    EXPECT_EQ(created.FIELDNAME(1), "DATUM");
    EXPECT_TRUE(exists("Kunden_New.FPT"));
    EXPECT_FALSE(any.CREATEFROMDIC("FREMD"));
    EXPECT_FALSE(exists("FREMD.DBF"));

    EXPECT_TRUE(created.CHKINDEXFROMDIC("KUNDEN"));
    EXPECT_EQ(created.ORDERNAMES(), (QStringList{"NAME", "ORT"}));
    EXPECT_FALSE(created.CHKINDEXFROMDIC("ANDERE"));
    EXPECT_EQ(MYSERVER::GETNEWFIELDS({{"A", "C", 1, 0}, {" b ", "N", 2, 0}, {"C", "L", 1, 0}},
                                     {{"c", "L", 1, 0}, {"A", "C", 5, 0}}),
              (Structure{{" b ", "N", 2, 0}}));
}

TEST_F(DictionaryTest, AnUpgradeCarriesEveryRecordOverAndFillsNewFields)
{
    makeOldTable();
    RecordingProgress progress;
    setUpgradeProgress(&progress);
    bool added = false;
    MYSERVER any("HELFER"); // any server: these work on the files named
    EXPECT_TRUE(any.CHKSTRUCFROMDIC("KUNDEN.DBF", "DBFCDX", {}, &added));
    setUpgradeProgress(nullptr);
    EXPECT_TRUE(added);
    EXPECT_TRUE(exists("KUNDEN.BAK") && exists("KUNDEN.BA1") && exists("KUNDEN_New.DBF"));
    EXPECT_FALSE(exists("KUNDEN.CDX"));
    EXPECT_EQ(progress.log, (QStringList{"begin 4 3", "field 1 DATUM", "field 2 MENGE", "field 3 NAMEZUSATZ",
                                         "field 4 ORT", "end"}));
    EXPECT_EQ(progress.lastLine, "Ich aktualisiere Feld   3 von   4, Satz      3 von      3");

    MYSERVER table("KUNDEN");
    ASSERT_TRUE(table.USED());
    EXPECT_EQ(table.FIELDNAME(1), "DATUM");
    EXPECT_EQ(table.RECCOUNT(), 3u);
    ASSERT_TRUE(table.GOTO(2));
    EXPECT_TRUE(table.DELETED());
    for (quint32 r = 1; r <= 3; ++r) {
        ASSERT_TRUE(table.GOTO(r));
        EXPECT_EQ(table.FIELDGET("DATUM").toDate(), QDate(2002, 1, 1));
        EXPECT_EQ(table.FIELDGET("MENGE").toDouble(), 0.0);
        EXPECT_EQ(table.FIELDGET("NAMEZUSATZ").toString(), "  z       ");
        EXPECT_EQ(table.FIELDGETTRIM("ORT"), "");
    }
    EXPECT_EQ(table.FIELDGET("NOTIZ").toString(), QStringLiteral("über Krause"));
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(DictionaryTest, ATableThatNeedsNoUpgradeOrIsUnknownStaysAsItIs)
{
    makeOldTable();
    MYSERVER any("HELFER"); // any server: these work on the files named
    bool added = true;
    // ANDERE lists two fields, as many as KUNDEN has, though other ones: only counts count.
    EXPECT_TRUE(any.CHKSTRUCFROMDIC("KUNDEN", "DBFCDX", "ANDERE", &added));
    EXPECT_FALSE(added);
    EXPECT_TRUE(exists("KUNDEN.CDX"));
    EXPECT_FALSE(any.CHKSTRUCFROMDIC("KUNDEN", "DBFCDX", "NIRGENDS"));
    EXPECT_TRUE(exists("KUNDEN.CDX"));
    // With a folder and no dictionary name, the name is looked up with its folder.
    EXPECT_FALSE(any.CHKSTRUCFROMDIC(m_install.dbk() + "/KUNDEN.DBF"));
    EXPECT_TRUE(exists("KUNDEN.CDX"));
    EXPECT_FALSE(exists("KUNDEN.BAK"));
    MYSERVER table("KUNDEN");
    EXPECT_EQ(table.FCOUNT(), 2);
}

TEST_F(DictionaryTest, AnUpgradeIsRefusedWhileTheTableIsOpenElsewhere)
{
    makeOldTable();
    MYSERVER user("KUNDEN");
    MYSERVER any("HELFER"); // any server: these work on the files named
    EXPECT_FALSE(any.CHKSTRUCFROMDIC("KUNDEN"));
    EXPECT_EQ(any.STATUSKIND(), ServerError::Locked);
    EXPECT_FALSE(exists("KUNDEN_New.DBF"));
    EXPECT_TRUE(exists("KUNDEN.CDX"));
    EXPECT_EQ(user.FCOUNT(), 2);
}

// A file step of the replacement that fails (the disk refuses it) leaves the table as it was
// when it comes before the switch, and the upgraded table when it comes after the memo file
// was replaced: either way each record reads its own memo, and the next upgrade succeeds.
TEST_F(DictionaryTest, AFailedReplacementLeavesTheOldTableOrTheNewOneEachWithItsOwnMemos)
{
    struct Case
    {
        const char *step;
        std::string fails;   // the file written, or given its name; with "*", a name beginning so
        bool toldInABox;
        bool upgraded;
    };
    const std::vector<Case> cases = {{"the memo file's backup", "KUNDEN.BA1.new-*", false, false},
                                     {"the new memo file's copy", "KUNDEN.FPT.new-*", true, false},
                                     {"the new table's copy", "KUNDEN.DBF.new-*", true, false},
                                     {"the step after the memo file's rename", "KUNDEN.FPT", true, true}};
    for (const Case &c : cases) {
        makeTableWithMovedMemo();
        const qsizetype boxesBefore = m_messages.boxes().size();
        const std::string context = c.step;
        xbase::setFileWriteObserver([&](const std::filesystem::path &file) {
            const std::string name = file.filename().string();
            if (c.fails.back() == '*' ? name.starts_with(c.fails.substr(0, c.fails.size() - 1)) : name == c.fails)
                throw xbase::OperationalError(xbase::OperationalError::Kind::Io, "no space left on device");
        });
        {
            MYSERVER any("HELFER"); // any server: these work on the files named
            EXPECT_FALSE(any.CHKSTRUCFROMDIC("KUNDEN")) << context;
        }
        xbase::setFileWriteObserver({});
        ASSERT_EQ(m_messages.boxes().size() - boxesBefore, c.toldInABox ? 1 : 0) << context;
        if (c.toldInABox) {
            EXPECT_EQ(m_messages.boxes().back().caption, QStringLiteral("Datenprüfung"));
            EXPECT_EQ(m_messages.boxes().back().text, "Ich konnte die Datei KUNDEN nicht aktualisieren!");
        }
        expectOwnMemos(context, c.upgraded);

        MYSERVER any("HELFER");
        EXPECT_TRUE(any.CHKSTRUCFROMDIC("KUNDEN")) << context;
        expectOwnMemos(context + ", upgraded again", true);
    }
}

// An upgrade killed right after any one of its writes, renames and removals: the next open
// finds the old table or the upgraded one, each record with its own memo, never the one
// table with the other's memo file nor a half-copied file, and the next upgrade succeeds.
TEST_F(DictionaryTest, AnUpgradeKilledAtAnyWriteLeavesTheOldTableOrTheNewOneEachWithItsOwnMemos)
{
    const auto upgrade = [] {
        MYSERVER any("HELFER"); // any server: these work on the files named
        any.CHKSTRUCFROMDIC("KUNDEN");
    };
    makeTableWithMovedMemo();
    {
        // The dictionary's first use builds its indexes, which a child then finds made.
        DBSTRUCTURE dictionary;
        ASSERT_TRUE(dictionary.USED());
    }
    const std::size_t writes = xbasetest::writesOf(upgrade);
    expectOwnMemos("not killed", true);
    ASSERT_GE(writes, 8u); // two backups, two copies, the mark, two renames, its removal at least
    for (std::size_t killAt = 1; killAt <= writes; ++killAt) {
        const std::string context = "killed after write " + std::to_string(killAt);
        makeTableWithMovedMemo();
        xbasetest::killedAtWrite(killAt, upgrade);
        expectOwnMemos(context, std::nullopt, false);
        MYSERVER any("HELFER");
        EXPECT_TRUE(any.CHKSTRUCFROMDIC("KUNDEN")) << context;
        expectOwnMemos(context + ", upgraded again", true);
    }
}

// An upgrade stopped after its mark and before any rename (killed, or the first rename refused)
// leaves the old table to other programs until our next open. What another program of the
// family appends to it then is kept: that open gives the switch up (and says so in the log) and
// reads the table as that program left it, every record with its own memo; the next check
// upgrades it anew, with every record.
TEST_F(DictionaryTest, WhatAnotherProgramWroteAfterAnUpgradeStoppedBeforeItsSwitchIsKept)
{
    const auto upgrade = [] {
        MYSERVER any("HELFER"); // any server: these work on the files named
        return any.CHKSTRUCFROMDIC("KUNDEN");
    };
    // Right after the write to `name` (the mark taking its name, the old index removed; the
    // renames of memo file and table come next).
    const auto after = [](const char *name, const std::function<void()> &stop) {
        xbase::setFileWriteObserver([name, stop](const std::filesystem::path &file) {
            if (file.filename() == name)
                stop();
        });
    };
    const struct
    {
        const char *name;
        bool killed;
    } cases[] = {{"killed once the mark is made", true}, {"the old index's removal refused", false}};
    const std::filesystem::path table = (m_install.dbk() + "/KUNDEN.DBF").toStdString();
    for (const auto &c : cases) {
        makeTableWithMovedMemo();
        if (c.killed) {
            const pid_t child = ::fork();
            if (child == 0) {
                after("KUNDEN.UPG", [] { std::raise(SIGKILL); });
                upgrade();
                ::_exit(3);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name;
        } else {
            after("KUNDEN.CDX", [] { throw xbase::OperationalError(xbase::OperationalError::Kind::Io, "input/output error"); });
            EXPECT_FALSE(upgrade()) << c.name;
            xbase::setFileWriteObserver({});
        }
        ASSERT_TRUE(exists("KUNDEN.UPG")) << c.name;
        EXPECT_EQ(testsupport::FamilyOpener(table).go(), "DDDDD") << c.name;
        QStringList logged;
        MYSERVER::setTableLog([&](const QString &line) { logged << line; });
        {
            MYSERVER ours("KUNDEN");
            ASSERT_TRUE(ours.USED()) << c.name << ": " << ours.STATUS().toStdString();
            EXPECT_EQ(ours.FCOUNT(), 2) << c.name;
            EXPECT_EQ(ours.RECCOUNT(), 9u) << c.name;
            for (quint32 r = 1; r <= 4; ++r) {
                ASSERT_TRUE(ours.GOTO(r));
                EXPECT_EQ(ours.FIELDGET("NOTIZ").toString(), kMemos[int(r - 1)]) << c.name << ", record " << r;
            }
        }
        MYSERVER::setTableLog({});
        // Beside it, the index the other program did not keep is rebuilt.
        const QStringList givenUp = logged.filter("Umstellung");
        ASSERT_EQ(givenUp.size(), 1) << c.name << ": " << logged.join('\n').toStdString();
        EXPECT_EQ(givenUp[0], "Tabelle " + QString::fromStdString(table.string())
                                  + ": die unterbrochene Umstellung auf den neuen Aufbau wurde verworfen, weil ein "
                                    "anderes Programm die Tabelle seither geändert hat; die nächste Prüfung stellt sie neu um");
        EXPECT_FALSE(exists("KUNDEN.UPG")) << c.name;
        EXPECT_TRUE(upgrade()) << c.name;
        MYSERVER upgraded("KUNDEN");
        EXPECT_EQ(upgraded.FCOUNT(), 6) << c.name;
        EXPECT_EQ(upgraded.RECCOUNT(), 9u) << c.name;
    }
}

// A program of the family opens the table by its name and takes its open lock a moment later.
// When an upgrade's switch puts the new table in its place in between (the upgrade itself, or
// the open that finishes a switch a refused rename left), that program's appends land in the
// table read afterwards or are refused, never answered done in the old file, whether ours has
// the upgraded table open then or not; one that opens the table afterwards appends to it.
TEST_F(DictionaryTest, AnotherProgramsAppendsAfterAnUpgradesSwitchLandInTheTableOrAreRefused)
{
    const struct
    {
        const char *name;
        bool finishedByAnOpen;
        bool oursOpen;
    } cases[] = {{"the upgrade's switch, ours open", false, true},
                 {"the upgrade's switch, ours closed", false, false},
                 {"the switch finished by an open, ours open", true, true},
                 {"the switch finished by an open, ours closed", true, false}};
    const std::filesystem::path table = (m_install.dbk() + "/KUNDEN.DBF").toStdString();
    for (const auto &c : cases) {
        makeTableWithMovedMemo();
        std::optional<testsupport::FamilyOpener> early;
        if (!c.finishedByAnOpen)
            early.emplace(table);
        else // a rename refused after the memo file's leaves the switch to the next open
            xbase::setFileWriteObserver([](const std::filesystem::path &file) {
                if (file.filename() == "KUNDEN.FPT")
                    throw xbase::OperationalError(xbase::OperationalError::Kind::Io, "no space left on device");
            });
        {
            MYSERVER any("HELFER"); // any server: these work on the files named
            EXPECT_EQ(any.CHKSTRUCFROMDIC("KUNDEN"), !c.finishedByAnOpen) << c.name;
        }
        xbase::setFileWriteObserver({});
        if (c.finishedByAnOpen)
            early.emplace(table);
        std::optional<MYSERVER> ours(std::in_place, "KUNDEN");
        ASSERT_TRUE(ours->USED()) << c.name << ": " << ours->STATUS().toStdString();
        ASSERT_EQ(ours->FCOUNT(), 6) << c.name;
        if (!c.oursOpen)
            ours.reset();
        const std::string before = early->go();
        ours.reset();
        EXPECT_EQ(testsupport::FamilyOpener(table).go(), "DDDDD") << c.name;
        EXPECT_EQ(before.find('M'), std::string::npos) << c.name << ": " << before;

        MYSERVER read("KUNDEN");
        EXPECT_EQ(read.RECCOUNT(), quint32(4 + std::count(before.begin(), before.end(), 'D') + 5))
            << c.name << ": the program that opened first answered " << before;
    }
}

// A switch that another program holds (an upgrade renaming, or an open finishing it) keeps an
// open of the table waiting as long as a lock would, then refused as locked rather than
// reading the table half-switched; once it is free, the open finishes the switch.
TEST_F(DictionaryTest, AnOpenWaitsForAHeldSwitchAsForALock)
{
    makeTableWithMovedMemo();
    // A rename refused after the memo file's leaves the switch to the next open.
    xbase::setFileWriteObserver([](const std::filesystem::path &file) {
        if (file.filename() == "KUNDEN.FPT")
            throw xbase::OperationalError(xbase::OperationalError::Kind::Io, "no space left on device");
    });
    {
        MYSERVER any("HELFER"); // any server: these work on the files named
        EXPECT_FALSE(any.CHKSTRUCFROMDIC("KUNDEN"));
    }
    xbase::setFileWriteObserver({});
    const std::filesystem::path mark = (m_install.dbk() + "/KUNDEN.UPG").toStdString();
    ASSERT_TRUE(std::filesystem::exists(mark));
    xbase::File held = xbase::File::open(mark, xbase::Access::ReadOnly, xbase::Sharing::Shared);
    ASSERT_TRUE(held.tryOpenLock(xbase::LockType::Write));

    xbase::setThreadLockWait(std::chrono::milliseconds(100));
    {
        MYSERVER table("KUNDEN");
        EXPECT_FALSE(table.USED());
        EXPECT_EQ(table.STATUSKIND(), ServerError::Locked);
        EXPECT_EQ(table.STATUS(), "Die Tabelle KUNDEN.DBF ist von einem anderen Programm gesperrt.");
    }
    xbase::setThreadLockWait(std::nullopt);
    held.close();
    expectOwnMemos("once the switch is free", true);
}

// A symbolic link in the place of the upgrade's backups or its mark, leading to a plain file,
// to another table's DBF or nowhere: the upgrade is refused with a reason naming the file,
// the table stays as it was, the file the link names keeps every byte (a dangling link's
// target is never made), and an open of the table with a link in the mark's place is refused
// too. Once the link is gone, the upgrade goes through.
TEST_F(DictionaryTest, AnUpgradeRefusesALinkInThePlaceOfItsBackupsOrItsMark)
{
    testsupport::TempInstallation elsewhere;
    const std::filesystem::path other = (elsewhere.dbk() + "/ANDERE.DBF").toStdString();
    ASSERT_TRUE(MYSERVER::CREATE(QString::fromStdString(other.string()), {{"NAME", "C", 10, 0}}));
    {
        MYSERVER table(QString::fromStdString(other.string()));
        add(table, {{"NAME", "fremd"}});
    }
    const std::filesystem::path plain = (elsewhere.dbk() + "/fremd.dat").toStdString();
    xbasetest::writeBytes(plain, std::string(5000, 'f'));
    const std::filesystem::path dangling = (elsewhere.dbk() + "/NIE.DAT").toStdString();
    for (const char *name : {"KUNDEN.BAK", "KUNDEN.BA1", "KUNDEN.UPG"}) {
        for (const std::filesystem::path &target : {plain, other, dangling}) {
            const std::string context = std::string(name) + " a link to " + target.filename().string();
            makeTableWithMovedMemo();
            const std::filesystem::path link = (m_install.dbk() + "/" + name).toStdString();
            std::filesystem::remove(link);
            std::filesystem::create_symlink(target, link);
            const bool targetThere = std::filesystem::exists(target);
            const std::string targetBytes = targetThere ? xbasetest::readBytes(target) : std::string();
            const std::string refusal = "Die Datei " + link.string() + " ist eine symbolische Verknüpfung";
            {
                MYSERVER any("HELFER"); // any server: these work on the files named
                EXPECT_FALSE(any.CHKSTRUCFROMDIC("KUNDEN")) << context;
                EXPECT_NE(any.STATUS().toStdString().find(refusal), std::string::npos)
                    << context << ": " << any.STATUS().toStdString();
            }
            if (std::string(name) == "KUNDEN.UPG") {
                MYSERVER table("KUNDEN");
                EXPECT_FALSE(table.USED()) << context;
                EXPECT_NE(table.STATUS().toStdString().find(refusal), std::string::npos)
                    << context << ": " << table.STATUS().toStdString();
            }
            EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link))) << context;
            if (targetThere)
                EXPECT_TRUE(xbasetest::readBytes(target) == targetBytes) << context << ": the link's target changed";
            else
                EXPECT_FALSE(std::filesystem::exists(target)) << context << ": the link's target was made";
            std::filesystem::remove(link);
            expectOwnMemos(context, false);
            MYSERVER any("HELFER");
            EXPECT_TRUE(any.CHKSTRUCFROMDIC("KUNDEN")) << context;
        }
    }
    MYSERVER table(QString::fromStdString(other.string()));
    EXPECT_EQ(table.FIELDGETTRIM("NAME"), "fremd");
}
