/*
 * Tests the schema editor window WDTAFLBILDEF against a temporary installation whose catalogue
 * holds three area types. The editor is opened with a prompt function that takes answers from
 * m_answers in order and records every prompt, so name dialogs run without a user. Message boxes
 * go to a recording service, which can also be scripted with answers. The tests call the editor's
 * slots directly and compare the tree, the list of areas not yet placed and the schema combo box.
 * The lock test also compares the schema tables on disk while a separate process holds a file,
 * record or index lock.
 */
#include "balance/balanceschemas.h"
#include "balance/ui/wdtaflbildef.h"

#include "maker/catalogtables.h"
#include "platform/recordingmessageservice.h"
#include "lockedsteps.h"
#include "support/familylocks.h"
#include "support/tempinstallation.h"
#include "xbase/file.h"
#include "support/widgetapp.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace balance;
using namespace balance::ui;

namespace {

// Each test gets its own TempInstallation, so schemas written by one test never reach another.
class SchemaEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Widgets need an application object before any editor is built.
        testsupport::ensureWidgetApplication();
        useInstallation(m_install);
    }
    // Works in `install`, whose catalogue gets three area types.
    static void useInstallation(const testsupport::TempInstallation &install)
    {
        // The work directory must point at the installation's database folder before the catalogue
        // of the current profile is opened.
        maker::setWorkDirectory(install.dbk());
        maker::dbFestsetz catalogue(maker::GetCurrentProfile(true));
        ASSERT_TRUE(catalogue.USED());
        const QList<std::pair<QString, QString>> areas{{"1100", "Wohngebiet"}, {"1200", "Mischgebiet"}, {"2100", "Straße"}};
        for (const auto &[code, typus] : areas) {
            // Each record is committed and unlocked right away, so the editor can read and lock it
            // later.
            ASSERT_TRUE(catalogue.APPEND());
            catalogue.FIELDPUT("CODE_NR", code);
            catalogue.FIELDPUT("TYPUS", typus);
            catalogue.FIELDPUT("FLAECHE", 1.0);
            ASSERT_TRUE(catalogue.COMMIT());
            catalogue.UNLOCK();
        }
    }
    void TearDown() override
    {
        // Windows deleted through deferred deletion are destroyed here, while the work directory
        // still points at the installation, before it is cleared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        maker::setWorkDirectory({});
    }

    // The editor answering the input prompts from `m_answers`, recording them.
    WDTAFLBILDEF *openEditor()
    {
        // Each prompt consumes the next answer. Once the answers run out, the prompt gets an empty
        // string.
        return new WDTAFLBILDEF(nullptr, [this](QWidget *, const QString &prompt) {
            m_prompts.append(prompt);
            return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        });
    }

    static QStringList listTexts(const WDTAFLBILDEF &editor)
    {
        QStringList texts;
        for (int i = 0; i < editor.areaList()->count(); ++i)
            texts << editor.areaList()->item(i)->text();
        return texts;
    }

    // The tree as indented lines.
    static QStringList treeLines(const WDTAFLBILDEF &editor)
    {
        QStringList lines;
        // The iterator walks the tree depth-first, parents before children, and each ancestor adds
        // two spaces; an area under Wohnen under Gesamt gets four.
        for (QTreeWidgetItemIterator it(editor.tree()); *it; ++it) {
            int depth = 0;
            for (const QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
                ++depth;
            lines << QString(depth * 2, u' ') + (*it)->text(0);
        }
        return lines;
    }

    testsupport::TempInstallation m_install;
    platform::RecordingMessageService m_messages;
    QStringList m_answers;
    QStringList m_prompts;
};

} // namespace

TEST_F(SchemaEditorTest, IsRefusedWhileABalanceIsShown)
{
    QWidget shell;
    // With a balance shown, the call only shows the box and creates no editor; with none shown,
    // exactly one editor becomes a child of the shell.
    WDTAFLBILDEF::EXTRASFLBIL(&shell, true);
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Flächenbilanz");
    EXPECT_EQ(m_messages.boxes()[0].text, "Ich kann die Flächenbilanzverwaltung nicht laden,\r\n"
                                          "wenn eine Flächenbilanz angezeigt wird!\r\n"
                                          "Bitte schließen Sie das Flächenbilanzfenster!");
    EXPECT_TRUE(shell.findChildren<WDTAFLBILDEF *>().isEmpty());

    WDTAFLBILDEF::EXTRASFLBIL(&shell, false);
    EXPECT_EQ(shell.findChildren<WDTAFLBILDEF *>().size(), 1);
}

TEST_F(SchemaEditorTest, BuildsASchemaOfGroupsAndAreasAndTakesThemOutAgain)
{
    QPointer<WDTAFLBILDEF> editor = openEditor();
    // A fresh catalogue has no schema, so every catalogue area is listed as free.
    EXPECT_EQ(editor->schemaBox()->count(), 0);
    EXPECT_EQ(editor->tree()->topLevelItemCount(), 0);
    EXPECT_EQ(listTexts(*editor), QStringList({"1100 Wohngebiet", "1200 Mischgebiet", "2100 Straße"}));
    EXPECT_TRUE(m_prompts.isEmpty());

    // New stays enabled only for a name that is not yet a schema. The check ignores case and
    // surrounding spaces, so " nutzung " is refused once "Nutzung" exists.
    editor->schemaBox()->setEditText("Nutzung");
    EXPECT_TRUE(editor->newButton()->isEnabled());
    m_answers = {"Gesamt"};
    editor->PBNEU();
    EXPECT_EQ(m_prompts, QStringList({"Bitte geben Sie die Bezeichnung für die Flächenbilanz-Summe ein"}));
    editor->schemaBox()->setEditText(" nutzung ");
    EXPECT_FALSE(editor->newButton()->isEnabled());
    ASSERT_EQ(editor->tree()->topLevelItemCount(), 1);
    EXPECT_TRUE(editor->tree()->topLevelItem(0)->font(0).bold());

    editor->tree()->setCurrentItem(editor->findNode("Gesamt"));
    // The three calls consume the answers in order. "gesamt" matches "Gesamt" without regard to
    // case and is refused.
    m_answers = {"Wohnen", "Verkehr", "gesamt"};
    editor->NEUEGRUPPE();
    editor->tree()->setCurrentItem(editor->findNode("Gesamt"));
    editor->NEUEGRUPPE();
    editor->tree()->setCurrentItem(editor->findNode("Wohnen"));
    editor->NEUEGRUPPE();   // named like its ancestor: refused
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].text, "Die Bezeichnung \"gesamt\" gibt es in diesem Flächenbilanzschema schon!");

    editor->areaList()->setCurrentRow(0);   // 1100
    editor->tree()->setCurrentItem(editor->findNode("Wohnen"));
    // Appending moves the area out of the list into the tree under the current group.
    editor->PBAPPEND();
    EXPECT_EQ(treeLines(*editor), QStringList({"Gesamt", "  Wohnen", "    1100 Wohngebiet", "  Verkehr"}));
    EXPECT_EQ(listTexts(*editor), QStringList({"1200 Mischgebiet", "2100 Straße"}));

    // An area has no subgroups and takes no areas.
    editor->tree()->setCurrentItem(editor->findNode("1100 Wohngebiet"));
    EXPECT_FALSE(editor->contextMenu()->actions()[0]->isEnabled());
    editor->areaList()->setCurrentRow(0);
    editor->PBAPPEND();
    EXPECT_EQ(m_messages.boxes().last().text, "Sie müssen eine Gruppe markieren, um Flächen anzufügen!");

    // A double click takes the area out; a group stays.
    editor->TREEVIEWMOUSEBUTTONDOUBLECLICK(editor->findNode("Wohnen"));
    editor->TREEVIEWMOUSEBUTTONDOUBLECLICK(editor->findNode("1100 Wohngebiet"));
    EXPECT_EQ(treeLines(*editor), QStringList({"Gesamt", "  Wohnen", "  Verkehr"}));
    EXPECT_EQ(editor->tree()->currentItem()->text(0), "Wohnen");
    EXPECT_EQ(listTexts(*editor).size(), 3);

    // Deleting the sum node empties the schema and asks for a new one.
    editor->areaList()->setCurrentRow(2);   // 2100
    editor->tree()->setCurrentItem(editor->findNode("Verkehr"));
    editor->PBAPPEND();
    editor->tree()->setCurrentItem(editor->findNode("Gesamt"));
    // Deleting Gesamt also frees 2100 from Verkehr, so all three areas are listed again, and the
    // answer "Summe" becomes the new schema's only node.
    m_answers = {"Summe"};
    editor->DELETEELEM();
    EXPECT_EQ(treeLines(*editor), QStringList({"Summe"}));
    EXPECT_EQ(listTexts(*editor).size(), 3);
    editor->close();
}

TEST_F(SchemaEditorTest, DeletesASchemaOnlyWhenConfirmed)
{
    {
        // The schemas object is destroyed at the end of this block, before the editor opens the
        // same tables.
        BalanceSchemas schemas;
        const int first = schemas.createSchema("Alpha");
        ASSERT_TRUE(schemas.addSumNode(first, "Summe A"));
        const int second = schemas.createSchema("Beta");
        ASSERT_TRUE(schemas.addSumNode(second, "Summe B"));
    }
    QPointer<WDTAFLBILDEF> editor = openEditor();
    // The editor opens on the first schema, Alpha.
    EXPECT_EQ(treeLines(*editor), QStringList({"Summe A"}));
    // The first confirmation is answered No and deletes nothing; the second is answered Yes.
    m_messages.script({platform::MessageResult::No, platform::MessageResult::Yes});
    editor->PBLOESCHEN();
    EXPECT_EQ(editor->schemaBox()->count(), 2);
    editor->PBLOESCHEN();
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(m_messages.boxes()[1].caption, "Flächenbilanzschema löschen");
    EXPECT_EQ(m_messages.boxes()[1].text, "Wollen Sie das Flächenbilanzschema \r\nAlpha\r\nwirklich löschen?");
    EXPECT_EQ(m_messages.boxes()[1].defaultButton, 2);
    ASSERT_EQ(editor->schemaBox()->count(), 1);
    // Beta becomes current and its stored sum is loaded, so no prompt asks for a new sum.
    EXPECT_EQ(editor->schemaBox()->currentText(), "Beta");
    EXPECT_EQ(treeLines(*editor), QStringList({"Summe B"}));
    EXPECT_TRUE(m_prompts.isEmpty());
    editor->close();
}

// An area's PARENTCODE is the value of the node it is added under: "0" for a sum node and
// "GRUP" for a group made in the editor, the (empty) CODE_NR of a node read from the table.
// PARENTNAME is the parent's name as the table's UPPER has it.
TEST_F(SchemaEditorTest, AnAreaKeepsItsParentNodesValue)
{
    const auto parentOf = [](const QString &name) {
        maker::dbFlBilDef nodes;
        for (nodes.GOTOP(); !nodes.ISEOF(); nodes.SKIP()) {
            if (nodes.FIELDGETTRIM("NAME") == name)
                return nodes.FIELDGETTRIM("PARENTCODE") + "|" + nodes.FIELDGETTRIM("PARENTNAME");
        }
        return QStringLiteral("<none>");
    };
    QPointer<WDTAFLBILDEF> editor = openEditor();
    editor->schemaBox()->setEditText("Nutzung");
    // The first answer names the sum and the second names the group.
    m_answers = {"Gesamt", "Straße"};
    editor->PBNEU();
    editor->tree()->setCurrentItem(editor->findNode("Gesamt"));
    editor->NEUEGRUPPE();

    editor->areaList()->setCurrentRow(0);   // 1100
    editor->tree()->setCurrentItem(editor->findNode("Gesamt"));
    editor->PBAPPEND();
    editor->areaList()->setCurrentRow(0);   // 1200
    editor->tree()->setCurrentItem(editor->findNode("Straße"));
    editor->PBAPPEND();
    EXPECT_EQ(parentOf("1100 Wohngebiet"), "0|GESAMT");
    EXPECT_EQ(parentOf("1200 Mischgebiet"), "GRUP|STRAßE");
    editor->close();

    // The reopened editor reads its nodes from the table, where the group's CODE_NR is empty, so
    // 2100 gets an empty parent code. The reloaded tree lists Straße with its areas before 1100.
    QPointer<WDTAFLBILDEF> again = openEditor();
    again->areaList()->setCurrentRow(0);   // 2100
    again->tree()->setCurrentItem(again->findNode("Straße"));
    again->PBAPPEND();
    EXPECT_EQ(parentOf("2100 Straße"), "|STRAßE");
    EXPECT_EQ(treeLines(*again), QStringList({"Gesamt", "  Straße", "    1200 Mischgebiet", "    2100 Straße",
                                              "  1100 Wohngebiet"}));
    again->close();
}

// Another program holds a lock of a schema table while the editor is open. Every step that
// needs it (a new schema, its sum, a group, an area, taking an area out, deleting a group or
// the schema, choosing another schema) answers within a moment with the box that names the
// table; Wiederholen tries again, Abbrechen leaves the tables and the window as they were
// (a new schema whose sum could not be written goes again, a schema whose record could not go
// keeps its nodes). Answered Wiederholen once the lock is gone, the step is done.
TEST_F(SchemaEditorTest, AStepAnotherProgramsLockStopsAsksWiederholenAndAbbrechenLeavesAllAsItWas)
{
    // File and record locks are held by LOCKHOLDER on the .DBF itself; the other kinds go through
    // familyLockHolder on the .DBF or on its .CDX index.
    enum Kind { FileLock, RecordLock, AppendLock, IndexWriteLock };
    const struct
    {
        const char *step;
        const char *table;
        Kind kind;
        int record;   // for a record lock: Gesamt 1, Wohnen 2, 1100 3, Summe B 4
        // Sets up the step in the window and fills the answers its prompts will take.
        std::function<void(WDTAFLBILDEF &, QStringList &answers)> run;
        QStringList treeAfter;   // once the step is done
    } steps[] = {
        // The schema table's index lock refuses the new schema before its sum is written.
        {"new schema", "FLBIL", IndexWriteLock, 0,
         [](WDTAFLBILDEF &e, QStringList &answers) {
             e.schemaBox()->setEditText("Neu");
             answers = {"Summe N"};
             e.PBNEU();
         },
         {"Summe N"}},
        {"sum of a new schema", "FLBILDEF", IndexWriteLock, 0,
         [](WDTAFLBILDEF &e, QStringList &answers) {
             e.schemaBox()->setEditText("Neu");
             answers = {"Summe N"};
             e.PBNEU();
         },
         {"Summe N"}},
        {"group", "FLBILDEF", IndexWriteLock, 0,
         [](WDTAFLBILDEF &e, QStringList &answers) {
             e.tree()->setCurrentItem(e.findNode("Gesamt"));
             answers = {"Grün"};
             e.NEUEGRUPPE();
         },
         {"Gesamt", "  Wohnen", "    1100 Wohngebiet", "  Grün"}},
        {"area", "FLBILDEF", FileLock, 0,
         [](WDTAFLBILDEF &e, QStringList &) {
             e.tree()->setCurrentItem(e.findNode("Wohnen"));
             e.areaList()->setCurrentRow(0);   // 1200
             e.PBAPPEND();
         },
         {"Gesamt", "  Wohnen", "    1100 Wohngebiet", "    1200 Mischgebiet"}},
        {"area taken out", "FLBILDEF", RecordLock, 3,
         [](WDTAFLBILDEF &e, QStringList &) { e.TREEVIEWMOUSEBUTTONDOUBLECLICK(e.findNode("1100 Wohngebiet")); },
         {"Gesamt", "  Wohnen"}},
        {"group deleted", "FLBILDEF", IndexWriteLock, 0,
         [](WDTAFLBILDEF &e, QStringList &) {
             e.tree()->setCurrentItem(e.findNode("Wohnen"));
             e.DELETEELEM();
         },
         {"Gesamt"}},
        // The schema table's index lock refuses the delete before a node goes.
        {"schema deleted", "FLBIL", IndexWriteLock, 0, [](WDTAFLBILDEF &e, QStringList &) { e.PBLOESCHEN(); },
         {"Summe B"}},
        {"another schema chosen", "FLBILDEF", IndexWriteLock, 0,
         [](WDTAFLBILDEF &e, QStringList &) {
             const QSignalBlocker blocker(e.schemaBox());
             e.schemaBox()->setCurrentIndex(1);
             e.LISTBOXSELECT(1);
         },
         {"Summe B"}},
    };
    // Flattens the combo items, the current schema, the tree and the list into one string, so the
    // cancelled round compares everything the window shows.
    const auto windowShows = [](const WDTAFLBILDEF &editor) {
        QStringList schemas;
        for (int i = 0; i < editor.schemaBox()->count(); ++i)
            schemas << editor.schemaBox()->itemText(i);
        const QString current = editor.schemaBox()->itemText(editor.schemaBox()->currentIndex());
        return (QStringList{schemas.join(u','), current} + treeLines(editor) + listTexts(editor)).join(u'\n').toStdString();
    };
    // Lock attempts use the window's wait, so each attempt gives up quickly; the wait is cleared
    // after the last step.
    xbase::setThreadLockWait(std::chrono::milliseconds(maker::windowLockWaitMs));
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        testsupport::TempInstallation install;
        // A fresh installation per step keeps one step's changes out of the next.
        useInstallation(install);
        {
            // Gives FLBILDEF the records the record numbers above rely on: Gesamt, Wohnen, 1100
            // (parent code GRUP) and Summe B.
            BalanceSchemas schemas;
            const int alpha = schemas.createSchema("Alpha");
            ASSERT_TRUE(schemas.addSumNode(alpha, "Gesamt"));
            ASSERT_TRUE(schemas.addGroup(alpha, "Gesamt", "Wohnen"));
            ASSERT_TRUE(schemas.addArea(alpha, "Wohnen", {"1100 Wohngebiet", "1100"}, "GRUP"));
            ASSERT_TRUE(schemas.addSumNode(schemas.createSchema("Beta"), "Summe B"));
        }
        const QString table = install.dbk() + "/" + step.table + ".DBF";
        // A lambda, so each round starts its own holder. chopped(4) drops ".DBF" to name the .CDX
        // index.
        const auto lockHolder = [&] {
            return step.kind == FileLock || step.kind == RecordLock
                       ? std::pair{QStringLiteral(LOCKHOLDER), QStringList{table, QString::number(step.record)}}
                       : testsupport::familyLockHolder({step.kind == AppendLock ? table : table.chopped(4) + ".CDX"});
        };
        QPointer<WDTAFLBILDEF> editor = openEditor();
        ASSERT_EQ(treeLines(*editor), QStringList({"Gesamt", "  Wohnen", "    1100 Wohngebiet"}));
        {
            // Another copy adds a node of its own: what the editor holds of the index is no longer current.
            maker::dbFlBilDef other;
            ASSERT_TRUE(other.APPEND() && other.FIELDPUT("BIL_NR", 999.0) && other.FIELDPUT("NAME", "Fremd") &&
                        other.COMMIT() && other.UNLOCK());
        }
        // Both snapshots are taken after the foreign node and before any attempt, so the cancelled
        // round must match them exactly.
        const QStringList tablesBefore = testsupport::schemaTablesOnDisk();
        const std::string windowBefore = windowShows(*editor);

        // The first round cancels and the second answers Wiederholen, both in the same window; the
        // cancelling round expects the box twice and the other once.
        for (const bool giveUp : {true, false}) {
            testsupport::BoxHook boxes;
            QProcess holder;
            ASSERT_TRUE(testsupport::holdLock(holder, lockHolder())) << holder.readAllStandardError().toStdString();
            // Deleting a schema first asks for confirmation, and Yes lets the step reach the lock.
            if (QString(step.step) == "schema deleted")
                boxes.script({platform::MessageResult::Yes});   // "wirklich löschen?"
            testsupport::answerLockBoxes(boxes, holder, giveUp);
            QElapsedTimer answering;
            answering.start();
            step.run(*editor, m_answers);
            // Each wait lasts a quarter of a second at most; the rest is room for a loaded machine.
            EXPECT_LT(answering.elapsed(), 2000);
            // The holder is ended by closing its input and must be gone within ten seconds.
            holder.closeWriteChannel();
            ASSERT_TRUE(holder.state() == QProcess::NotRunning || holder.waitForFinished(10000));
            // The QPointer turns null if the window was destroyed during the step.
            ASSERT_TRUE(editor);

            const QString expected = testsupport::lockedTableBox("Flächenbilanz", step.table);
            EXPECT_EQ(testsupport::retryBoxes(boxes), giveUp ? QStringList({expected, expected}) : QStringList({expected}));
            // No box may go beyond the scripted answers.
            EXPECT_EQ(boxes.beyondScript, 0);
            if (giveUp) {
                EXPECT_EQ(testsupport::schemaTablesOnDisk().join(u'\n').toStdString(), tablesBefore.join(u'\n').toStdString());
                EXPECT_EQ(windowShows(*editor), windowBefore);
            } else {
                EXPECT_EQ(treeLines(*editor).join(u'\n').toStdString(), step.treeAfter.join(u'\n').toStdString());
            }
        }
        editor->close();
    }
    xbase::setThreadLockWait(std::nullopt);
}
