// The catalogue window on a fixture catalogue: page protocol, tree and navigation, the record
// commands with scripted dialogs and message boxes, and a second program holding a record.

#include "catalog/wdtaobjverw.h"

#include "catalog/catalogshell.h"
#include "maker/catalogtables.h"
#include "platform/recordingmessageservice.h"
#include "platform/ziparchive.h"
#include "support/dostable.h"
#include "support/cadstandin.h"
#include "support/familylocks.h"
#include "support/lockboxes.h"
#include "support/tempinstallation.h"
#include "support/windowlockwait.h"
#include "support/widgetapp.h"
#include "ui/mytabcontrol.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace catalog;
using platform::MessageResult;

namespace {

struct Row
{
    const char *code;
    const char *typus;
    int flaeche;
    const char *mode;
};

const Row fixture[] = {
    {"01000", "Art der baulichen Nutzung", 0, ""},
    {"01100", "Wohnbauflächen", 0, ""},
    {"01101", "Reines Wohngebiet", 1, "HA_FL"},
    {"01102", "Allgemeines Wohngebiet", 1, "FL_FL"},
    {"01200", "Mischgebiete", 0, ""},
    {"0120077", "Dorfgebiet, Sonderform", 1, "FL_HA"},
    {"02000", "Verkehrsflächen", 0, ""},
    {"02001", "Straßenbegrenzungslinie", 2, "MARKI6"},
    {"04001", "Baum, anzupflanzen", 3, "PUNKT"},
};

class CatalogWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        testsupport::usePrivateSessionBus();
        fill(m_installation);
    }
    // The fixture catalogue and two profiles in that installation, which becomes the work directory.
    void fill(const testsupport::TempInstallation &installation)
    {
        maker::setWorkDirectory(installation.dbk() + "/");
        dbObjVerw table;
        for (const Row &row : fixture) {
            ASSERT_TRUE(table.APPEND());
            table.FIELDPUT("CODE_NR", row.code);
            table.FIELDPUT("TYPUS", QString::fromUtf8(row.typus));
            table.FIELDPUT("FLAECHE", row.flaeche);
            table.FIELDPUT("MODE", row.mode);
            ASSERT_TRUE(table.COMMIT());
        }
        table.UNLOCK();
        maker::dbObjProf profiles;
        for (const auto &[nr, name, file] : {std::tuple{1, "Eins", "BRNT0001"}, std::tuple{2, "Standard", "BRNT"}}) {
            ASSERT_TRUE(profiles.APPEND());
            profiles.FIELDPUT("NR", nr);
            profiles.FIELDPUT("PNAME", name);
            profiles.FIELDPUT("DATEI", file);
            ASSERT_TRUE(profiles.COMMIT());
        }
        profiles.UNLOCK();
    }
    void TearDown() override
    {
        m_window.reset();
        maker::setWorkDirectory({});
    }

    WDTAOBJVERW &open(const QString &page = {})
    {
        CatalogDialogs dialogs;
        dialogs.askText = [this](QWidget *, const QString &prompt) {
            m_prompts.append(prompt);
            if (m_typed.empty())
                return QString();
            const QString text = m_typed.front();
            m_typed.pop_front();
            return text;
        };
        dialogs.askSecret = [this](QWidget *, const QString &prompt) -> std::optional<QString> {
            m_prompts.append(prompt);
            return m_secret;
        };
        dialogs.chooseRecord = [this](QWidget *, const QString &, maker::MYSERVER &, const QStringList &fields) {
            m_chosenFields = fields;
            return m_choice;
        };
        dialogs.fileDialog = [this](QWidget *, const ui::FileDialogRequest &request) {
            m_fileRequests.append(request);
            if (m_files.empty())
                return ui::FileDialogAnswer{};
            const ui::FileDialogAnswer answer = m_files.front();
            m_files.pop_front();
            return answer;
        };
        m_window = std::make_unique<WDTAOBJVERW>(nullptr, QString(), page, nullptr, dialogs);
        m_window->checkTimer()->stop(); // the tests run the check themselves
        return *m_window;
    }

    QString current() { return m_window->table()->FIELDGETTRIM("CODE_NR"); }
    QString selected()
    {
        QTreeWidgetItem *item = m_window->TVFESTSETZ()->currentItem();
        return item ? item->data(0, Qt::UserRole).toString() : QString();
    }
    // A field as another program reads it from the file.
    QString stored(const QString &code, const QString &field)
    {
        maker::MYSERVER other("BRNT");
        other.SETORDER("CODE_NR");
        if (!other.SEEK(code, true))
            return "<none>";
        return other.FIELDGET(field).toString().trimmed();
    }
    int recordCount()
    {
        maker::MYSERVER other("BRNT");
        int n = 0;
        for (other.GOTOP(); !other.ISEOF(); other.SKIP(1))
            ++n;
        return n;
    }
    // Every record of the catalogue file as it lies on disk, deleted ones marked, its bytes
    // after the deletion flag as Latin-1 text: read without the index, which another program
    // may hold.
    QStringList catalogueOnDisk()
    {
        QFile file(QString::fromStdString(maker::resolveTableFile("BRNT.DBF").string()));
        if (!file.open(QIODevice::ReadOnly))
            return {"<unreadable>"};
        const QByteArray bytes = file.readAll();
        const auto number = [&](int at, int size) {
            quint32 value = 0;
            for (int i = size - 1; i >= 0; --i)
                value = value << 8 | quint8(bytes.at(at + i));
            return value;
        };
        const quint32 count = number(4, 4), header = number(8, 2), length = number(10, 2);
        QStringList lines;
        for (quint32 record = 0; record < count; ++record) {
            const QByteArray bytesOfRecord = bytes.mid(qsizetype(header + record * length), qsizetype(length));
            lines << QString::number(record + 1) + (bytesOfRecord.startsWith('*') ? " deleted|" : "|")
                         + QString::fromLatin1(bytesOfRecord.mid(1));
        }
        return lines;
    }
    // Whether the window's tree has an item for that code.
    bool treeShows(const QString &code)
    {
        return !m_window->TVFESTSETZ()->findItems(code, Qt::MatchStartsWith | Qt::MatchRecursive).isEmpty();
    }
    // Edits the designation the way the bound edit does, and lets the check see it.
    void editTypus(const QString &text)
    {
        m_window->table()->FIELDPUT("TYPUS", text);
        m_window->CHKPBSAVE();
    }

    testsupport::TempInstallation m_installation;
    platform::RecordingMessageService m_boxes;
    std::unique_ptr<WDTAOBJVERW> m_window;
    std::deque<QString> m_typed;
    QString m_secret;
    QStringList m_prompts;
    quint32 m_choice = 0;
    QStringList m_chosenFields;
    std::deque<ui::FileDialogAnswer> m_files;
    QList<ui::FileDialogRequest> m_fileRequests;
};

TEST_F(CatalogWindowTest, OpensWithCaptionTreeAndOnlyTheStartPageBound)
{
    WDTAOBJVERW &window = open("SCHRAFFUR");
    EXPECT_EQ(window.windowTitle(), "Objektverwaltung [Standard]");
    EXPECT_EQ(window.CURRENTTAB(), 5);
    EXPECT_EQ(window.TABCONTROL()->currentIndex(), 4);
    ASSERT_EQ(window.ATABS().size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(window.ATABS().at(i)->SERVER() != nullptr, i == 4) << i;
    EXPECT_EQ(window.TABCONTROL()->ANAMESYM(), WDTAOBJVERW::tabNames());
    EXPECT_EQ(window.TABCONTROL()->tabText(7), "breite/schmale Darst.");
    EXPECT_EQ(window.LINETYPES(), QStringList{"continuous"});
    EXPECT_FALSE(window.BUSY());
    EXPECT_FALSE(window.codeEdit()->isEnabled());
    EXPECT_EQ(current(), "01000");

    QTreeWidget *tree = window.TVFESTSETZ();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Festsetzungen");
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 2); // 01000, 02000 (04001 follows the group 02000)
    EXPECT_EQ(root->child(0)->text(0), "01000 Art der baulichen Nutzung");
    EXPECT_EQ(root->child(1)->childCount(), 2);

    // Choosing another tab binds that page alone.
    window.TABSELECT(9);
    EXPECT_EQ(window.CURRENTTAB(), 10);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(window.ATABS().at(i)->SERVER() != nullptr, i == 9) << i;
}

TEST_F(CatalogWindowTest, ATabChosenByKeyboardIsTheBoundPage)
{
    WDTAOBJVERW &window = open("ART");
    window.show();
    QTabWidget *tabs = window.TABCONTROL();
    auto *bar = tabs->findChild<QTabBar *>();
    ASSERT_NE(bar, nullptr);
    const auto boundPages = [&window] {
        QList<int> bound;
        for (int i = 0; i < window.ATABS().size(); ++i)
            if (window.ATABS().at(i)->SERVER())
                bound.append(i + 1);
        return bound;
    };
    struct Step
    {
        QWidget *target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int position;
        const char *what;
    };
    const Step steps[] = {
        {tabs, Qt::Key_Tab, Qt::ControlModifier, 2, "Ctrl+Tab"},
        {bar, Qt::Key_Right, Qt::NoModifier, 3, "arrow right on the tab bar"},
        {tabs, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2, "Ctrl+Shift+Tab"},
        {bar, Qt::Key_Left, Qt::NoModifier, 1, "arrow left on the tab bar"},
    };
    for (const Step &step : steps) {
        QTest::keyClick(step.target, step.key, step.modifiers);
        EXPECT_EQ(tabs->currentIndex() + 1, step.position) << step.what;
        EXPECT_EQ(window.CURRENTTAB(), step.position) << step.what;
        EXPECT_EQ(boundPages(), QList<int>{step.position}) << step.what;
    }
}

TEST_F(CatalogWindowTest, UnknownPageNameOpensTheFirstPage)
{
    WDTAOBJVERW &window = open("GIBTESNICHT");
    EXPECT_EQ(window.CURRENTTAB(), 1);
    EXPECT_NE(window.ATABS().first()->SERVER(), nullptr);
}

TEST_F(CatalogWindowTest, SelectionSetsFlagsDrawButtonAndTabImages)
{
    WDTAOBJVERW &window = open();
    QPushButton *draw = window.button("PBDRAW");

    ASSERT_TRUE(window.selectItem("01000"));
    EXPECT_EQ(current(), "01000");
    EXPECT_EQ(window.flags().NTOPO, 99);
    EXPECT_FALSE(draw->isEnabled());

    ASSERT_TRUE(window.selectItem("01100"));
    EXPECT_EQ(window.flags().NTOPO, 0);
    EXPECT_TRUE(draw->isEnabled());

    ASSERT_TRUE(window.selectItem("02001"));
    EXPECT_EQ(window.flags().NTOPO, 2);
    EXPECT_TRUE(window.flags().LSWRS);
    EXPECT_EQ(window.flags().LINIENTYP, 4);

    ASSERT_TRUE(window.selectItem("BRNTROOT"));
    EXPECT_EQ(window.flags().NTOPO, 99);

    // A page without enabled controls is marked red; one with an enabled control green.
    auto *control = new QLineEdit(window.ATABS().at(2)->formView());
    control->setObjectName("RSFP1ABR");
    window.CHKPBSAVE();
    const QIcon red = window.TABCONTROL()->tabIcon(0);
    const QIcon green = window.TABCONTROL()->tabIcon(2);
    EXPECT_NE(red.pixmap(8, 8).toImage(), green.pixmap(8, 8).toImage());
    EXPECT_EQ(window.TABCONTROL()->tabIcon(1).pixmap(8, 8).toImage(), red.pixmap(8, 8).toImage());
}

// The tree gets the focus when the window is first activated (a click on a tab does it), and a
// tree without a current item then makes its first item, the root, current. The tree stands on
// the shown object from the start, so that does not move the window off it; with the root
// chosen the window shows no object, and its designation edit takes no typing that no record
// would keep.
TEST_F(CatalogWindowTest, TheTreeStandsOnTheShownObjectAndNoObjectTakesNoTyping)
{
    WDTAOBJVERW &window = open("ART");
    window.show();
    window.TVFESTSETZ()->setFocus();
    auto *bar = window.TABCONTROL()->findChild<QTabBar *>();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QApplication::processEvents();
    EXPECT_EQ(window.CURRENTTAB(), 2);
    EXPECT_EQ(selected(), "01000");
    EXPECT_EQ(window.codeEdit()->text(), "01000");
    EXPECT_EQ(window.typusEdit()->text(), "Art der baulichen Nutzung");
    EXPECT_TRUE(window.typusEdit()->isEnabled());

    ASSERT_TRUE(window.selectItem("BRNTROOT"));
    EXPECT_EQ(window.flags().NTOPO, 99);
    EXPECT_EQ(window.codeEdit()->text(), "");
    EXPECT_EQ(window.typusEdit()->text(), "");
    EXPECT_FALSE(window.typusEdit()->isEnabled());

    ASSERT_TRUE(window.selectItem("01101"));
    EXPECT_EQ(window.typusEdit()->text(), "Reines Wohngebiet");
    EXPECT_TRUE(window.typusEdit()->isEnabled());
}

TEST_F(CatalogWindowTest, PreviousAndNextWrapAround)
{
    WDTAOBJVERW &window = open();
    window.PBZURUECK();
    EXPECT_EQ(current(), "04001");
    EXPECT_EQ(selected(), "04001");
    window.PBVOR();
    EXPECT_EQ(current(), "01000");
    EXPECT_EQ(selected(), "01000");
    window.PBVOR();
    EXPECT_EQ(current(), "01100");
}

TEST_F(CatalogWindowTest, SelectObjectFindsTheWholeCodeOnly)
{
    WDTAOBJVERW &window = open();
    window.selectItem("02000");
    window.SELECTOBJECT("0120");
    EXPECT_TRUE(window.openedAtCode());
    EXPECT_EQ(current(), "01000"); // not 01200: a code from outside is found whole or not at all
    window.SELECTOBJECT(" 01200 ");
    EXPECT_EQ(current(), "01200");
    EXPECT_EQ(selected(), "01200");
    EXPECT_EQ(window.flags().NTOPO, 0);
}

TEST_F(CatalogWindowTest, SearchGoesToTheChosenRecordOrBack)
{
    WDTAOBJVERW &window = open();
    window.selectItem("01102");
    m_choice = 0;
    window.PBSUCHEN();
    EXPECT_EQ(m_chosenFields, (QStringList{"CODE_NR", "TYPUS"}));
    EXPECT_EQ(current(), "01102");
    EXPECT_EQ(selected(), "01102");
    m_choice = 9; // 04001
    window.PBSUCHENAME();
    EXPECT_EQ(m_chosenFields, (QStringList{"TYPUS", "CODE_NR"}));
    EXPECT_EQ(current(), "04001");
    EXPECT_EQ(selected(), "04001");
}

TEST_F(CatalogWindowTest, SaveQuestionCancelKeepsEditsNoDropsYesSaves)
{
    WDTAOBJVERW &window = open();
    window.selectItem("01101");
    editTypus("Reines Wohngebiet (neu)");
    EXPECT_TRUE(window.changed());
    EXPECT_TRUE(window.button("PBSAVE")->isEnabled());

    m_boxes.script({MessageResult::Cancel});
    window.selectItem("01102");
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes()[0].text, "Soll ich die geänderten Daten speichern?");
    EXPECT_EQ(m_boxes.boxes()[0].buttons, platform::MessageButtons::YesNoCancel);
    EXPECT_EQ(selected(), "01101");
    EXPECT_EQ(current(), "01101");
    EXPECT_EQ(window.table()->FIELDGETTRIM("TYPUS"), "Reines Wohngebiet (neu)");
    EXPECT_TRUE(window.changed());

    m_boxes.script({MessageResult::No});
    window.selectItem("01102");
    EXPECT_EQ(current(), "01102");
    EXPECT_FALSE(window.changed());
    EXPECT_EQ(stored("01101", "TYPUS"), "Reines Wohngebiet");

    editTypus("Allgemeines Wohngebiet (WA)");
    m_boxes.script({MessageResult::Yes});
    window.PBVOR();
    EXPECT_EQ(current(), "01200");
    EXPECT_EQ(stored("01102", "TYPUS"), "Allgemeines Wohngebiet (WA)");
    EXPECT_EQ(stored("01102", "USERMOD"), "true");
    EXPECT_EQ(m_boxes.unscripted(), 0);
}

// The user types and leaves the record before the periodic check has seen the edit: the
// question comes all the same, and each answer decides what the file holds.
TEST_F(CatalogWindowTest, AnEditLeftAtOnceIsAskedAboutOnEveryMove)
{
    struct Move
    {
        const char *name;
        QString source;
        std::function<void(WDTAOBJVERW &)> leave;
        QString target;
    };
    const Move moves[] = {
        {"tree", "01101", [](WDTAOBJVERW &w) { w.selectItem("02000"); }, "02000"},
        {"next", "01102", [](WDTAOBJVERW &w) { w.PBVOR(); }, "01200"},
        {"previous", "02001", [](WDTAOBJVERW &w) { w.PBZURUECK(); }, "02000"},
        {"search", "04001", [](WDTAOBJVERW &w) { w.PBSUCHEN(); }, "01000"},
    };
    WDTAOBJVERW &window = open();
    m_choice = 1; // 01000
    for (const Move &move : moves) {
        SCOPED_TRACE(move.name);
        ASSERT_TRUE(window.selectItem(move.source));
        const QString original = stored(move.source, "TYPUS");
        const qsizetype asked = m_boxes.boxes().size();
        const auto typeAndLeave = [&](MessageResult answer) {
            QTest::keyClicks(window.typusEdit(), " (neu)");
            ASSERT_FALSE(window.changed()); // the check has not run
            m_boxes.script({answer});
            move.leave(window);
        };

        typeAndLeave(MessageResult::Cancel);
        EXPECT_EQ(current(), move.source);
        EXPECT_EQ(selected(), move.source);
        EXPECT_EQ(window.table()->FIELDGETTRIM("TYPUS"), original + " (neu)");
        EXPECT_EQ(stored(move.source, "TYPUS"), original);

        m_boxes.script({MessageResult::No}); // the edit is still there and asked about again
        move.leave(window);
        EXPECT_EQ(current(), move.target);
        EXPECT_EQ(stored(move.source, "TYPUS"), original);
        EXPECT_EQ(stored(move.source, "USERMOD"), "false");

        ASSERT_TRUE(window.selectItem(move.source));
        typeAndLeave(MessageResult::Yes);
        EXPECT_EQ(current(), move.target);
        EXPECT_EQ(stored(move.source, "TYPUS"), original + " (neu)");
        EXPECT_EQ(stored(move.source, "USERMOD"), "true");

        ASSERT_EQ(m_boxes.boxes().size(), asked + 3);
        for (qsizetype i = asked; i < m_boxes.boxes().size(); ++i)
            EXPECT_EQ(m_boxes.boxes().at(i).text, "Soll ich die geänderten Daten speichern?");
    }
    EXPECT_EQ(m_boxes.unscripted(), 0);
}

TEST_F(CatalogWindowTest, AnEditIsAskedAboutOnCloseDoubleClickAndExportBeforeTheCheck)
{
    WDTAOBJVERW &window = open();
    window.selectItem("01101");
    QTest::keyClicks(window.typusEdit(), " (WR)");

    // The first click of a double click on another item is cancelled: the second one
    // neither leaves the record nor writes it.
    m_boxes.script({MessageResult::Cancel});
    QTreeWidgetItem *other = window.TVFESTSETZ()->findItems("01102 ", Qt::MatchStartsWith | Qt::MatchRecursive).value(0);
    ASSERT_NE(other, nullptr);
    window.TVFESTSETZ()->setCurrentItem(other);
    emit window.TVFESTSETZ()->itemDoubleClicked(other, 0);
    EXPECT_EQ(current(), "01101");
    EXPECT_EQ(stored("01101", "TYPUS"), "Reines Wohngebiet");

    // The export copies the record out, which would write it.
    m_boxes.script({MessageResult::Cancel});
    window.PBEXPORT();
    EXPECT_TRUE(m_fileRequests.isEmpty());
    EXPECT_EQ(stored("01101", "TYPUS"), "Reines Wohngebiet");

    m_boxes.script({MessageResult::Cancel});
    EXPECT_FALSE(window.QUERYCLOSE());
    EXPECT_EQ(stored("01101", "TYPUS"), "Reines Wohngebiet");
    m_boxes.script({MessageResult::Yes});
    EXPECT_TRUE(window.QUERYCLOSE());
    EXPECT_EQ(stored("01101", "TYPUS"), "Reines Wohngebiet (WR)");
    EXPECT_EQ(stored("01101", "USERMOD"), "true");

    ASSERT_EQ(m_boxes.boxes().size(), 4);
    for (const platform::MessageBoxRequest &box : m_boxes.boxes())
        EXPECT_EQ(box.text, "Soll ich die geänderten Daten speichern?");
    EXPECT_EQ(m_boxes.unscripted(), 0);
}

TEST_F(CatalogWindowTest, NewObjectWithAGivenCodeTakesTheDefaults)
{
    WDTAOBJVERW &window = open("LAYER");
    window.PBNEU("03000");
    EXPECT_TRUE(m_prompts.isEmpty());
    EXPECT_EQ(current(), "03000");
    EXPECT_EQ(stored("03000", "MODE"), "MARKI");
    EXPECT_EQ(stored("03000", "USERMOD"), "true");
    EXPECT_EQ(stored("03000", "L_N_FAR"), "7");
    EXPECT_EQ(window.CURRENTTAB(), 1);
    EXPECT_EQ(window.TABCONTROL()->currentIndex(), 0);
    EXPECT_NE(window.ATABS().first()->SERVER(), nullptr);
    EXPECT_EQ(window.ATABS().at(9)->SERVER(), nullptr);
    EXPECT_EQ(selected(), "03000"); // the tree was rebuilt with it
    EXPECT_FALSE(window.treeRebuildPending());
}

// The status bar says "loading" only while the tree loads: at opening and when a new object
// rebuilds it.
TEST_F(CatalogWindowTest, TheLoadingTextLeavesTheStatusBarWhenTheTreeIsLoaded)
{
    struct StatusRecorder : CatalogShell
    {
        void setWaitPointer(bool) override {}
        void setStatusText(const QString &text) override { texts.append(text); }
        void showProgress(bool) override {}
        void setProgress(int) override {}
        void minimise() override {}
        void showHelp(const QString &, const QString &) override {}
        QStringList texts;
    } shell;
    WDTAOBJVERW window(nullptr, QString(), QString(), &shell, CatalogDialogs{});
    window.checkTimer()->stop();
    EXPECT_EQ(shell.texts, QStringList({"Ich lade die Objekte", "Ich habe 9 Objekte geladen!"}));
    shell.texts.clear();
    window.PBNEU("03000");
    EXPECT_EQ(stored("03000", "CODE_NR"), "03000");
    EXPECT_EQ(shell.texts, QStringList({"Ich lade die Objekte", "Ich habe 10 Objekte geladen!"}));
}

TEST_F(CatalogWindowTest, NewObjectAsksAgainForExistingInvalidOrPrefixCodes)
{
    WDTAOBJVERW &window = open();
    m_typed = {"0110", "01\"5", "05000"};
    m_boxes.script({MessageResult::Yes, MessageResult::Yes});
    window.PBNEU("01101"); // exists: asked at once, without a message first
    ASSERT_EQ(m_boxes.boxes().size(), 2);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Neues Brelvane Morvellian 5 - Objekt");
    EXPECT_EQ(m_boxes.boxes()[0].text,
              "Ein Objekt mit der Schlüsselnummer 0110 ist bereits vorhanden!\r\nWollen Sie die Eingabe wiederholen?");
    EXPECT_EQ(m_boxes.boxes()[1].text,
              "Sie müssen eine gültige Schlüsselnummer eingeben!\r\nWollen Sie die Eingabe wiederholen?");
    EXPECT_EQ(m_prompts.size(), 3);
    EXPECT_EQ(stored("05000", "CODE_NR"), "05000");
    EXPECT_EQ(recordCount(), 10);
}

TEST_F(CatalogWindowTest, CopyTakesTheValuesAndTheBufferEndsWithNew)
{
    WDTAOBJVERW &window = open();
    window.selectItem("02001");
    m_typed = {"02002"};
    window.PBCOPY();
    EXPECT_EQ(current(), "02002");
    EXPECT_EQ(stored("02002", "TYPUS"), "Straßenbegrenzungslinie");
    EXPECT_EQ(stored("02002", "MODE"), "MARKI6");
    EXPECT_EQ(stored("02002", "FLAECHE"), "2");
    EXPECT_FALSE(window.hasCopyBuffer());

    // A copy whose code prompt is answered with No leaves no buffer for the next new object.
    m_typed = {""};
    m_boxes.script({MessageResult::No});
    window.PBCOPY();
    EXPECT_FALSE(window.hasCopyBuffer());
    EXPECT_EQ(current(), "02002");
    m_typed = {"02003"};
    window.PBNEU();
    EXPECT_EQ(stored("02003", "MODE"), "MARKI"); // the defaults, not the copied line mode
}

TEST_F(CatalogWindowTest, ChangeCodeRefusedReturnsToTheObject)
{
    WDTAOBJVERW &window = open();
    window.selectItem("01102");
    m_typed = {"04001"};
    window.PBCHANGECODE();
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes()[0].text, "Ein Objekt mit dieser Schlüsselnummer ist bereits vorhanden!");
    EXPECT_EQ(current(), "01102");

    m_typed = {" 01103 "};
    window.PBCHANGECODE();
    EXPECT_EQ(current(), "01103");
    EXPECT_EQ(stored("01102", "CODE_NR"), "<none>");
    EXPECT_EQ(stored("01103", "TYPUS"), "Allgemeines Wohngebiet");
    EXPECT_EQ(selected(), "01103");
}

TEST_F(CatalogWindowTest, DeleteAsksAndRebuildsTheTree)
{
    WDTAOBJVERW &window = open();
    window.selectItem("04001");
    m_boxes.script({MessageResult::No, MessageResult::Yes});
    window.PBLOESCHEN();
    EXPECT_EQ(recordCount(), 9);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Brelvane Morvellian 5 Objekt löschen");
    EXPECT_EQ(m_boxes.boxes()[0].defaultButton, 2);
    window.PBLOESCHEN();
    EXPECT_EQ(recordCount(), 8);
    EXPECT_EQ(stored("04001", "CODE_NR"), "<none>");
    EXPECT_EQ(window.TVFESTSETZ()->topLevelItem(0)->child(1)->childCount(), 1);
    EXPECT_EQ(current(), "01000");
}

TEST_F(CatalogWindowTest, AnotherProgramHoldingTheRecordKeepsSaveAndDeleteFromWriting)
{
    WDTAOBJVERW &window = open();
    window.selectItem("01101"); // record 3
    QProcess holder;
    holder.start(QStringLiteral(LOCKHOLDER), {m_installation.dbk() + "/BRNT.DBF", "3"});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), "locked");

    editTypus("Reines Wohngebiet (WR)");
    window.PBSAVE();
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes()[0].text, "Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!");
    EXPECT_EQ(stored("01101", "TYPUS"), "Reines Wohngebiet");
    EXPECT_EQ(window.table()->FIELDGETTRIM("TYPUS"), "Reines Wohngebiet (WR)");
    EXPECT_TRUE(window.changed());
    EXPECT_TRUE(window.button("PBSAVE")->isEnabled());

    // The save question's Yes fails the same way and the user stays on the object.
    m_boxes.script({MessageResult::Yes});
    window.selectItem("01102");
    EXPECT_EQ(current(), "01101");
    EXPECT_EQ(selected(), "01101");
    EXPECT_EQ(stored("01101", "TYPUS"), "Reines Wohngebiet");

    // The delete is refused before it writes; the planner may try again.
    m_boxes.script({MessageResult::No, MessageResult::Yes, MessageResult::Cancel});
    window.PBLOESCHEN();
    EXPECT_EQ(m_boxes.boxes().last().text, "Die Tabelle BRNT.DBF ist von einem anderen Programm gesperrt.\r\n\r\n"
                                           "Sobald das andere Programm sie freigibt, können Sie es mit „Wiederholen“ "
                                           "noch einmal versuchen.");
    EXPECT_EQ(m_boxes.boxes().last().buttons, platform::MessageButtons::RetryCancel);
    EXPECT_EQ(stored("01101", "CODE_NR"), "01101");

    holder.closeWriteChannel();
    holder.waitForFinished(10000);
    window.PBSAVE();
    EXPECT_EQ(stored("01101", "TYPUS"), "Reines Wohngebiet");
    EXPECT_FALSE(window.changed());
}

// The other program instance: `peer` writes one field of a record, or deletes it, and ends.
void otherProgram(const QString &workDirectory, const QStringList &arguments)
{
    QProcess peer;
    peer.start(QStringLiteral(BMV_PEER), QStringList{workDirectory} + arguments);
    ASSERT_TRUE(peer.waitForFinished(30000));
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
}

// Another program of the family holds the catalogue's append lock or its index's write lock,
// after a third one added an object (what the window holds of the index is no longer current).
// Each step of the open window answers within a moment: where the lock refuses it, a box names
// the table, "Wiederholen" tries again and "Abbrechen" gives up; nothing is written then or
// later, an edit stays pending, and a code that could not be looked up is never taken as free.
TEST_F(CatalogWindowTest, ATableLockHeldElsewhereIsNamedWithRetryAndNothingIsWrittenOrLost)
{
    const testsupport::WindowLockWait bounded;
    const QString locked = QStringLiteral("Die Tabelle BRNT.DBF ist von einem anderen Programm gesperrt.");
    const QString retryHint =
        QStringLiteral("\r\n\r\nSobald das andere Programm sie freigibt, können Sie es mit „Wiederholen“ noch einmal versuchen.");
    // The boxes, each as "lock" (a step refused) or "save" (a write refused), else as it stands.
    const auto named = [&](qsizetype first) {
        QStringList kinds;
        for (const platform::MessageBoxRequest &box : m_boxes.boxes().mid(first)) {
            if (box.caption == "Objektverwaltung" && box.text == locked + retryHint
                && box.buttons == platform::MessageButtons::RetryCancel)
                kinds.append("lock");
            else if (box.caption == "Änderungen speichern" && box.text == "Daten nicht gespeichert!\r\n" + locked + retryHint
                     && box.buttons == platform::MessageButtons::RetryCancel)
                kinds.append("save");
            else
                kinds.append(box.caption + "|" + box.text);
        }
        return kinds.join(' ');
    };
    struct Step
    {
        const char *name;
        const char *object;           // the object the window stands on
        bool confirmed;               // the step asks first, answered Yes
        std::function<void(WDTAOBJVERW &)> run;
        QString boxes[2];             // under the index write lock, under the append lock
        std::function<bool()> written; // the step's change is in the file
    };
    const auto holds = [this](const char *code, const char *field, const char *value) {
        return [=, this] { return stored(code, field) == QString::fromUtf8(value); };
    };
    QString edit; // the designation typed in this round
    const Step steps[] = {
        {"new object", "01101", false, [](WDTAOBJVERW &w) { w.PBNEU("05001"); }, {"lock lock", "lock lock"},
         holds("05001", "CODE_NR", "05001")},
        {"change code", "01101", false, [this](WDTAOBJVERW &w) {
             m_typed = {"05002"};
             w.PBCHANGECODE();
         }, {"lock lock", "lock lock"}, holds("05002", "CODE_NR", "05002")},
        {"delete", "04001", true, [](WDTAOBJVERW &w) { w.PBLOESCHEN(); }, {"lock lock", "lock lock"},
         holds("04001", "CODE_NR", "<none>")},
        {"save", "01102", false, [&](WDTAOBJVERW &w) {
             editTypus(edit);
             w.PBSAVE();
         }, {"save save", "save save"}, [&] { return stored("01102", "TYPUS") == edit; }},
        {"search", "01102", false, [this](WDTAOBJVERW &w) {
             m_choice = 9;
             w.PBSUCHEN();
         }, {"lock lock", ""}, {}},
        {"next", "01102", false, [](WDTAOBJVERW &w) { w.PBVOR(); }, {"lock lock", ""}, {}},
        {"open at a code", "01102", false, [](WDTAOBJVERW &w) { w.SELECTOBJECT("02001"); }, {"lock lock", ""}, {}},
    };
    const QString index = m_installation.dbk() + "/BRNT.CDX";
    const QString table = m_installation.dbk() + "/BRNT.DBF";
    int added = 0;
    for (const Step &step : steps) {
        for (int kind = 0; kind < 2; ++kind) {
            // The index lock first: what it keeps out leaves the catalogue as it was for the next.
            SCOPED_TRACE(std::string(step.name) + (kind == 0 ? " under the index write lock" : " under the append lock"));
            WDTAOBJVERW &window = open();
            ASSERT_TRUE(window.selectItem(step.object));
            edit = QString("geändert %1").arg(kind);
            {
                dbObjVerw other;
                ASSERT_TRUE(other.APPEND() && other.FIELDPUT("CODE_NR", QString("0900%1").arg(++added)) && other.COMMIT()
                            && other.UNLOCK());
            }
            const int records = recordCount();
            const auto [program, arguments] = testsupport::familyLockHolder({kind == 0 ? index : table});
            QProcess holder;
            holder.start(program, arguments);
            ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
            ASSERT_EQ(holder.readLine().trimmed(), "locked");

            const qsizetype first = m_boxes.boxes().size() + (step.confirmed ? 1 : 0);
            if (step.confirmed)
                m_boxes.script({MessageResult::Yes, MessageResult::Retry, MessageResult::Cancel});
            else
                m_boxes.script({MessageResult::Retry, MessageResult::Cancel});
            QElapsedTimer answering;
            answering.start();
            step.run(window);
            EXPECT_LT(answering.elapsed(), 2000);
            const QString shown = named(first);
            EXPECT_EQ(shown.toStdString(), step.boxes[kind].toStdString());
            m_boxes.clearScript();
            const bool keptOut = shown.startsWith("lock");
            if (keptOut) {
                EXPECT_EQ(current(), step.object) << "the window stays on its object";
                EXPECT_EQ(selected(), step.object);
                EXPECT_FALSE(window.table()->ISEOF()) << "an edit now is one of the object";
            }
            holder.closeWriteChannel();
            ASSERT_TRUE(holder.waitForFinished(10000));
            if (shown.isEmpty()) {
                m_window.reset();
                continue;
            }

            EXPECT_EQ(recordCount(), records) << "nothing added, nothing deleted";
            if (step.written) {
                EXPECT_FALSE(step.written()) << "nothing written";
            }
            if (keptOut) {
                // Nothing the step gave up is left for a later move to write.
                window.PBVOR();
                EXPECT_EQ(recordCount(), records);
                EXPECT_EQ(stored("04001", "CODE_NR"), "04001");
                EXPECT_FALSE(window.changed());
            } else {
                // The edit a write could not store stays for the planner to save.
                EXPECT_TRUE(window.changed());
                window.PBSAVE();
                EXPECT_TRUE(step.written());
                EXPECT_FALSE(window.changed());
            }
            m_window.reset();
        }
    }
}

// Delete, new object and change of code are each a change and the tree read after it. While
// another program holds a lock of the catalogue (the index write lock between its append and its
// commit; the others after a third program added an object, so that the tree read again shows
// it), "Abbrechen" leaves every record as it was, deleted ones too, and the window on its object
// with the catalogue as the disk holds it; "Wiederholen" once the lock is gone makes the step once.
TEST_F(CatalogWindowTest, AStepALockRefusesWritesNothingAndOnceRetriedIsMadeOnce)
{
    const testsupport::WindowLockWait bounded;
    enum Lock { FileLock, RecordLock, AppendLock, IndexWriteLock };
    const char *lockNames[] = {"the file lock", "the record lock", "the append lock", "the index write lock"};
    struct Step
    {
        const char *name;
        const char *object; // the object the window stands on; its record is the one locked
        quint32 record;
        bool refusedBy[4];
        std::function<void(WDTAOBJVERW &)> run;
        int recordsAdded;
        const char *shownAfter;            // the object shown once the step was made
        std::function<bool()> madeOnce;    // what the file holds once it was made
    };
    const Step steps[] = {
        {"delete", "04001", 9, {true, true, true, true}, [](WDTAOBJVERW &w) { w.PBLOESCHEN(); }, 0, "01000",
         [this] { return stored("04001", "CODE_NR") == "<none>"; }},
        // The record lock is another object's: nothing of it is needed.
        {"new object", "01101", 3, {true, false, true, true}, [](WDTAOBJVERW &w) { w.PBNEU("05001"); }, 1, "05001",
         [this] { return catalogueOnDisk().filter("05001").size() == 1 && stored("05001", "USERMOD") == "true"; }},
        {"change code", "01101", 3, {true, true, true, true}, [this](WDTAOBJVERW &w) {
             m_typed = {"05002"};
             w.PBCHANGECODE();
         }, 0, "05002", [this] {
             return stored("01101", "CODE_NR") == "<none>" && stored("05002", "TYPUS") == "Reines Wohngebiet";
         }},
    };
    const QString lockBox = QStringLiteral("Objektverwaltung|Die Tabelle BRNT.DBF ist von einem anderen Programm "
                                           "gesperrt.\r\n\r\nSobald das andere Programm sie freigibt, können Sie es "
                                           "mit „Wiederholen“ noch einmal versuchen.");
    int added = 0;
    for (const Step &step : steps) {
        for (const Lock lock : {FileLock, RecordLock, AppendLock, IndexWriteLock}) {
            SCOPED_TRACE(std::string(step.name) + " under " + lockNames[lock]);
            if (!step.refusedBy[lock] && lock != RecordLock)
                continue;
            testsupport::TempInstallation installation;
            fill(installation);
            const QString table = installation.dbk() + "/BRNT.DBF";
            const QString third = QString("0900%1").arg(++added);
            const auto thirdAdds = [&] {
                dbObjVerw other;
                return other.APPEND() && other.FIELDPUT("CODE_NR", third) && other.COMMIT() && other.UNLOCK();
            };
            // Under the index lock the program that holds it appended last; the window read the
            // index after the third program's object.
            if (lock == IndexWriteLock) {
                ASSERT_TRUE(thirdAdds());
            }
            WDTAOBJVERW &window = open();
            ASSERT_TRUE(window.selectItem(step.object));
            if (lock != IndexWriteLock) {
                ASSERT_TRUE(thirdAdds());
            }
            const auto holderOf = [&]() -> std::pair<QString, QStringList> {
                if (lock == FileLock || lock == RecordLock)
                    return {QStringLiteral(LOCKHOLDER), {table, lock == FileLock ? "0" : QString::number(step.record)}};
                if (lock == AppendLock)
                    return testsupport::familyLockHolder({table});
                return testsupport::familyAppendInFlight(table, table.chopped(4) + ".CDX");
            };
            for (const bool giveUp : {true, false}) {
                if (!giveUp && !step.refusedBy[lock])
                    break;
                testsupport::BoxHook boxes;
                QProcess holder;
                holder.start(holderOf().first, holderOf().second);
                ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
                ASSERT_EQ(holder.readLine().trimmed(), "locked");
                const QStringList before = catalogueOnDisk();
                if (QString(step.name) == "delete")
                    boxes.script({MessageResult::Yes}); // "wirklich löschen?"
                if (step.refusedBy[lock])
                    testsupport::answerLockBoxes(boxes, holder, giveUp);
                step.run(window);
                holder.closeWriteChannel();
                ASSERT_TRUE(holder.state() == QProcess::NotRunning || holder.waitForFinished(10000));
                QStringList shown;
                for (const platform::MessageBoxRequest &box : boxes.boxes()) {
                    if (box.caption != "Brelvane Morvellian 5 Objekt löschen")
                        shown << box.caption + u'|' + box.text;
                }
                EXPECT_EQ(boxes.beyondScript, 0);
                if (!step.refusedBy[lock] || !giveUp) {
                    // Made once: with the lock gone while the box was shown, or never refused.
                    EXPECT_EQ(shown, step.refusedBy[lock] ? QStringList{lockBox} : QStringList{});
                    EXPECT_EQ(catalogueOnDisk().size(), before.size() + step.recordsAdded);
                    EXPECT_TRUE(step.madeOnce());
                    EXPECT_EQ(current(), step.shownAfter);
                    EXPECT_EQ(selected(), step.shownAfter);
                    EXPECT_TRUE(treeShows(step.shownAfter));
                    EXPECT_FALSE(window.changed());
                    continue;
                }
                EXPECT_EQ(shown, QStringList({lockBox, lockBox}));
                EXPECT_EQ(catalogueOnDisk().join(u'\n').toStdString(), before.join(u'\n').toStdString());
                EXPECT_EQ(current(), step.object) << "the window stays on its object";
                EXPECT_EQ(selected(), step.object);
                EXPECT_FALSE(window.table()->ISEOF());
                EXPECT_FALSE(window.changed());
                EXPECT_TRUE(treeShows(step.object)) << "the tree shows the catalogue";
                // Read again where the lock lets it be read: with the third program's object.
                if (lock != IndexWriteLock) {
                    EXPECT_TRUE(treeShows(third));
                }
                // Nothing of the step is left for a later move to write.
                window.PBVOR();
                window.PBZURUECK();
                EXPECT_EQ(catalogueOnDisk().join(u'\n').toStdString(), before.join(u'\n').toStdString());
            }
            m_window.reset();
        }
    }
}

// Two programs give an object the same code at once: the other one appends it while this
// window, which found the code free, waits for the table's lock ("Wiederholen" once the other
// let go). Looked up again under the lock, the code is taken: the window says so as for a code
// typed that is taken, the catalogue holds the other program's object once and nothing of this
// window's step, and a new object asked for again is made under the next code typed.
TEST_F(CatalogWindowTest, ACodeAnotherProgramGaveMeanwhileIsRefusedUnderTheLocks)
{
    const testsupport::WindowLockWait bounded;
    struct Step
    {
        const char *name;
        const char *code; // the code both programs give
        std::function<void(WDTAOBJVERW &)> run;
        MessageResult answer;   // to the refusal
        QString refusal;        // caption|text
        const char *shownAfter; // the object the window stands on afterwards
        const char *madeAfter;  // the object this window made after the refusal, if any
    };
    const QString again = QStringLiteral("\r\nWollen Sie die Eingabe wiederholen?");
    const Step steps[] = {
        {"new object, given up", "05001", [](WDTAOBJVERW &w) { w.PBNEU("05001"); }, MessageResult::No,
         "Neues Brelvane Morvellian 5 - Objekt|Ein Objekt mit der Schlüsselnummer 05001 ist bereits vorhanden!" + again,
         "01101", nullptr},
        {"new object, another code typed", "05001", [this](WDTAOBJVERW &w) {
             m_typed = {"05001", "05003"};
             w.PBNEU();
         }, MessageResult::Yes,
         "Neues Brelvane Morvellian 5 - Objekt|Ein Objekt mit der Schlüsselnummer 05001 ist bereits vorhanden!" + again,
         "05003", "05003"},
        {"change code", "05002", [this](WDTAOBJVERW &w) {
             m_typed = {"05002"};
             w.PBCHANGECODE();
         }, MessageResult::Ok, "Schlüsselnummer ändern|Ein Objekt mit dieser Schlüsselnummer ist bereits vorhanden!",
         "01101", nullptr},
    };
    const QString lockBox = QStringLiteral("Objektverwaltung|Die Tabelle BRNT.DBF ist von einem anderen Programm "
                                           "gesperrt.\r\n\r\nSobald das andere Programm sie freigibt, können Sie es "
                                           "mit „Wiederholen“ noch einmal versuchen.");
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        testsupport::TempInstallation installation;
        fill(installation);
        WDTAOBJVERW &window = open();
        ASSERT_TRUE(window.selectItem("01101"));
        const QStringList before = catalogueOnDisk();

        QProcess other;
        other.start(BMV_PEER, {installation.dbk(), "appendheld", "BRNT", "CODE_NR", step.code});
        ASSERT_TRUE(other.waitForReadyRead(10000)) << other.readAllStandardError().toStdString();
        ASSERT_EQ(other.readLine().trimmed(), "appending");
        testsupport::BoxHook boxes;
        testsupport::answerLockBoxes(boxes, other, false);
        boxes.script({step.answer});
        step.run(window);
        ASSERT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished(10000));
        EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

        QStringList shown;
        for (const platform::MessageBoxRequest &box : boxes.boxes())
            shown << box.caption + u'|' + box.text;
        EXPECT_EQ(shown.join(u'\n').toStdString(), QStringList({lockBox, step.refusal}).join(u'\n').toStdString());
        EXPECT_EQ(boxes.beyondScript, 0);

        const QStringList after = catalogueOnDisk();
        EXPECT_EQ(after.mid(0, before.size()).join(u'\n').toStdString(), before.join(u'\n').toStdString())
            << "no object of the catalogue changed";
        EXPECT_EQ(after.size(), before.size() + (step.madeAfter ? 2 : 1));
        EXPECT_EQ(after.filter(step.code).size(), 1) << "one object with the code";
        EXPECT_NE(stored(step.code, "USERMOD").toStdString(), "true") << "the other program's object";
        if (step.madeAfter) {
            EXPECT_EQ(after.filter(step.madeAfter).size(), 1);
            EXPECT_EQ(stored(step.madeAfter, "USERMOD"), "true");
        }
        EXPECT_EQ(current().toStdString(), step.shownAfter);
        EXPECT_EQ(selected().toStdString(), step.shownAfter);
        EXPECT_TRUE(treeShows(step.code)) << "the tree shows the other program's object";
        EXPECT_FALSE(window.changed());
        m_window.reset();
    }
}

TEST_F(CatalogWindowTest, ASaveNeverOverwritesWhatAnotherProgramChangedMeanwhile)
{
    {
        dbObjVerw table;
        ASSERT_TRUE(table.SEEK("01101", true));
        table.FIELDPUT("BESCHR", "Satzung A");
        ASSERT_TRUE(table.COMMIT());
        table.UNLOCK();
    }
    const QString dbk = m_installation.dbk();
    WDTAOBJVERW &window = open();
    window.selectItem("01101"); // record 3
    EXPECT_EQ(window.table()->FIELDGET("BESCHR").toString(), "Satzung A"); // as the legend page reads it

    // The other program changes the designation; this one saves its own edit over it.
    editTypus("Reines Wohngebiet (hier)");
    otherProgram(dbk, {"put", "BRNT", "3", "TYPUS", "Reines Wohngebiet (dort)"});
    m_boxes.script({MessageResult::No});
    window.PBSAVE();
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Änderungen speichern");
    EXPECT_EQ(m_boxes.boxes()[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(m_boxes.boxes()[0].text,
              "Das Objekt 01101 wurde inzwischen in einem anderen Programm geändert.\r\nIch habe Ihre Änderungen "
              "nicht gespeichert, damit nichts überschrieben wird.\r\n\r\nSoll ich das Objekt neu laden? Ihre "
              "Änderungen gehen dabei verloren.");
    EXPECT_EQ(stored("01101", "TYPUS"), "Reines Wohngebiet (dort)");
    EXPECT_EQ(window.table()->FIELDGETTRIM("TYPUS"), "Reines Wohngebiet (hier)") << "the edit is kept to look at";
    EXPECT_TRUE(window.changed());

    // Asked again, the user reloads: the other program's values are shown, nothing is pending.
    m_boxes.script({MessageResult::Yes});
    window.PBSAVE();
    EXPECT_EQ(window.table()->FIELDGETTRIM("TYPUS"), "Reines Wohngebiet (dort)");
    EXPECT_FALSE(window.changed());
    EXPECT_FALSE(window.button("PBSAVE")->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(selected(), "01101");
    EXPECT_EQ(window.TVFESTSETZ()->currentItem()->text(0), "01101 Reines Wohngebiet (dort)");

    // A memo rewritten in its place leaves the record's bytes alone; it is noticed all the same:
    // the save writes back only the designation edited here and keeps the other program's memo.
    EXPECT_EQ(window.table()->FIELDGET("BESCHR").toString(), "Satzung A");
    otherProgram(dbk, {"put", "BRNT", "3", "BESCHR", "Satzung B"});
    editTypus("Reines Wohngebiet (wieder hier)");
    window.PBSAVE();
    EXPECT_EQ(m_boxes.boxes().size(), 2);
    EXPECT_EQ(stored("01101", "BESCHR"), "Satzung B");
    EXPECT_EQ(stored("01101", "TYPUS"), "Reines Wohngebiet (wieder hier)");
    EXPECT_EQ(window.table()->FIELDGET("BESCHR").toString(), "Satzung B") << "the window shows it";
}

TEST_F(CatalogWindowTest, ASaveFromAnOldBufferNeverBringsBackADeletedObject)
{
    WDTAOBJVERW &window = open();
    window.selectItem("01102"); // record 4
    editTypus("Allgemeines Wohngebiet (geändert)");
    otherProgram(m_installation.dbk(), {"delete", "BRNT", "4"});

    // Leaving the object asks to save; the save finds it deleted, and the user reloads.
    m_boxes.script({MessageResult::Yes, MessageResult::Yes});
    window.selectItem("01200");
    ASSERT_EQ(m_boxes.boxes().size(), 2);
    EXPECT_EQ(m_boxes.boxes()[1].text,
              "Das Objekt 01102 wurde inzwischen in einem anderen Programm gelöscht.\r\nIch habe Ihre Änderungen "
              "nicht gespeichert, damit nichts überschrieben wird.\r\n\r\nSoll ich die Objektliste neu laden? "
              "Ihre Änderungen gehen dabei verloren.");
    EXPECT_EQ(selected(), "01102") << "the command that asked is not carried out";
    QCoreApplication::processEvents();
    EXPECT_EQ(stored("01102", "CODE_NR"), "<none>");
    EXPECT_EQ(recordCount(), 8);
    EXPECT_FALSE(window.changed());
    EXPECT_FALSE(window.selectItem("01102")) << "the tree no longer shows it";
    EXPECT_EQ(current(), "01000");
}

TEST_F(CatalogWindowTest, TopobaseWithoutPasswordDoesNothing)
{
    WDTAOBJVERW &window = open();
    window.PBTOPOBASE();
    EXPECT_EQ(m_prompts, QStringList{"Bitte geben Sie das Passwort für die Topobase ein"});
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

TEST_F(CatalogWindowTest, TopobaseWithAPasswordSaysTheBridgeIsNotInstalled)
{
    WDTAOBJVERW &window = open();
    m_secret = "geheim";
    window.PBTOPOBASE();
    EXPECT_EQ(m_prompts, QStringList{"Bitte geben Sie das Passwort für die Topobase ein"});
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Topobase");
    EXPECT_EQ(m_boxes.boxes()[0].text, "Die Topobase-Anbindung ist nicht installiert!");
}

} // namespace

TEST_F(CatalogWindowTest, DesignationExportAndImportRoundTripInBothForms)
{
    {
        dbObjVerw table;
        ASSERT_TRUE(table.SEEK("01101", true));
        table.FIELDPUT("BESCHR", "Satzung\r\nzweite Zeile");
        ASSERT_TRUE(table.COMMIT());
        table.UNLOCK();
    }
    const QString usr = m_installation.folder("USR");
    WDTAOBJVERW &window = open();
    window.SELECTOBJECT("01101");

    // The archive: ".FED" appended, two entries, nothing left beside it.
    m_files = {{usr + "/wohnen", 1}};
    window.PBEXPORT();
    ASSERT_EQ(m_fileRequests.size(), 1);
    EXPECT_EQ(m_fileRequests.first().initialName, "01101.FED");
    EXPECT_EQ(m_fileRequests.first().caption, "Festsetzung exportieren");
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes().first().text, "Ich habe die Festsetzung in die Datei " + usr + "/wohnen.FED exportiert.");
    const auto entries = platform::ZipArchive(usr + "/wohnen.FED").entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).name, "wohnen.DBF");
    EXPECT_EQ(entries.at(1).name, "wohnen.FPT");
    EXPECT_EQ(QDir(usr).entryList(QDir::Files), QStringList{"wohnen.FED"});

    // The table form: x.fed keeps its name; the table and memo lie beside it, no box.
    m_files = {{usr + "/tabelle.fed", 2}};
    window.PBEXPORT();
    EXPECT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(usr + "/tabelle.DBF"));
    EXPECT_TRUE(QFileInfo::exists(usr + "/tabelle.FPT"));

    // Importing into the catalogue that has the code asks for another one.
    for (const auto &[file, code] : {std::pair{usr + "/wohnen.FED", "01109"}, std::pair{usr + "/tabelle.DBF", "01110"}}) {
        SCOPED_TRACE(file.toStdString());
        m_prompts.clear();
        m_typed = {code};
        m_files = {{file, 1}};
        window.PBIMPORT();
        EXPECT_EQ(m_prompts, QStringList{"Bitte neue Schlüsselnummer eingeben"});
        EXPECT_EQ(stored(code, "TYPUS"), "Reines Wohngebiet");
        EXPECT_EQ(stored(code, "BESCHR"), "Satzung\r\nzweite Zeile");
    }
    EXPECT_EQ(recordCount(), int(std::size(fixture)) + 2);
}

TEST_F(CatalogWindowTest, DesignationExportAsksBeforeReplacingAndImportRefusesForeignFiles)
{
    const QString usr = m_installation.folder("USR");
    QFile existing(usr + "/da.FED");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("vorher");
    existing.close();
    WDTAOBJVERW &window = open();
    window.SELECTOBJECT("01101");
    m_files = {{usr + "/da.FED", 1}, {usr + "/da.FED", 1}};
    m_boxes.script({MessageResult::No, MessageResult::Cancel});
    window.PBEXPORT();
    EXPECT_EQ(m_fileRequests.size(), 2) << "No shows the dialog again";
    ASSERT_EQ(m_boxes.boxes().size(), 2);
    EXPECT_EQ(m_boxes.boxes().first().text, "Dieser Ordner enthält bereits eine Datei namens " + usr
                                                 + "/da.FED.\r\nSoll die vorhandene Datei ersetzt werden?");
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "vorher");
    existing.close();

    m_files = {{usr + "/da.FED", 1}};
    window.PBIMPORT();
    ASSERT_EQ(m_boxes.boxes().size(), 3);
    EXPECT_TRUE(m_boxes.boxes().last().text.startsWith("Ich kann die Daten nicht importieren!\r\n"));
    EXPECT_FALSE(QFileInfo::exists(usr + "/da.FPT"));
    EXPECT_EQ(recordCount(), int(std::size(fixture)));
}

TEST_F(CatalogWindowTest, ThePlainDesignationExportAsksAboutTheFilesItWritesAndNeverTakesTheCatalogue)
{
    const QString usr = m_installation.folder("USR");
    const QString dbk = m_installation.dbk();
    QFile existing(usr + "/da.DBF");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("vorher");
    existing.close();
    WDTAOBJVERW &window = open();
    window.SELECTOBJECT("01101");

    // "BRNT.FED" in the work directory, as a table, would be the catalogue itself: refused,
    // the dialog comes again. Then "da.FED" as a table writes da.DBF, which exists.
    m_files = {{dbk + "/BRNT.FED", 2}, {usr + "/da.FED", 2}};
    m_boxes.script({MessageResult::Ok, MessageResult::Cancel});
    window.PBEXPORT();
    EXPECT_EQ(m_fileRequests.size(), 2);
    ASSERT_EQ(m_boxes.boxes().size(), 2);
    EXPECT_EQ(m_boxes.boxes()[0].text, "Die Datei " + dbk + "/BRNT.DBF gehört zu den Tabellen des Programms und "
                                       "darf nicht überschrieben werden.\r\nBitte wählen Sie einen anderen Dateinamen.");
    EXPECT_EQ(m_boxes.boxes()[1].text, "Dieser Ordner enthält bereits eine Datei namens " + usr
                                           + "/da.DBF.\r\nSoll die vorhandene Datei ersetzt werden?");
    EXPECT_EQ(recordCount(), int(std::size(fixture)));
    EXPECT_EQ(stored("01000", "TYPUS"), "Art der baulichen Nutzung");
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "vorher");
    EXPECT_FALSE(QFileInfo::exists(usr + "/da.FPT"));
}

TEST_F(CatalogWindowTest, WhileAnotherProgramHoldsTheProfileListTheExportRefusesAProfilesTableName)
{
    const QString dbk = m_installation.dbk();
    WDTAOBJVERW &window = open();
    window.SELECTOBJECT("01101");
    QProcess holder;
    holder.start(BMV_PEER, {dbk, "hold", "OBJPROF", "exclusive"});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), "open");

    // BRNT0001.FED as a table would write BRNT0001.DBF, the profile "Eins"'s table.
    m_files = {{dbk + "/BRNT0001.FED", 2}};
    m_boxes.script({MessageResult::Ok});
    window.PBEXPORT();
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes()[0].text,
              "Die Datei " + dbk + "/BRNT0001.DBF könnte die Tabelle eines Objektprofils sein und darf nicht "
              "überschrieben werden.\r\nDie Liste der Objektprofile OBJPROF.DBF kann nicht gelesen werden: Die Tabelle "
              "oder der Datensatz ist von einem anderen Programm gesperrt.\r\nBitte wählen Sie einen anderen Dateinamen.");
    EXPECT_FALSE(QFileInfo::exists(dbk + "/BRNT0001.DBF"));
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
}

// A designation file written in another code page (DOS 437) can hold a character the catalogue
// (Windows-1252) lacks: its import is refused with the character named, and the catalogue's
// files stay as they were; the object is never taken over with that text left out.
TEST_F(CatalogWindowTest, ADesignationWithACharacterTheCatalogueLacksIsNotImported)
{
    const QString usr = m_installation.folder("USR");
    const QString dbk = m_installation.dbk();
    WDTAOBJVERW &window = open();
    window.SELECTOBJECT("01101");
    m_files = {{usr + "/dos.fed", 2}};
    window.PBEXPORT();
    ASSERT_TRUE(testsupport::markAsDos437(usr + "/dos.DBF"));
    {
        maker::MYSERVER exported(usr + "/dos.DBF", false);
        ASSERT_TRUE(exported.USED()) << exported.STATUS().toStdString();
        ASSERT_TRUE(exported.FIELDPUT("BESCHR", "Satzung:\r\nGRZ ≤ 0,4 für Süd"));
        ASSERT_TRUE(exported.COMMIT()) << exported.STATUS().toStdString();
    }
    const QByteArray tableBefore = testsupport::fileBytes(dbk + "/BRNT.DBF");
    const QByteArray memoBefore = testsupport::fileBytes(dbk + "/BRNT.FPT");
    const qsizetype boxesBefore = m_boxes.boxes().size();
    m_typed = {"01111"};
    m_files = {{usr + "/dos.DBF", 1}};
    window.PBIMPORT();
    ASSERT_EQ(m_boxes.boxes().size(), boxesBefore + 1);
    EXPECT_TRUE(m_boxes.boxes().last().text.endsWith(
        "Das Zeichen „≤“ lässt sich in dieser Tabelle nicht speichern (sie ist in Windows-1252 geschrieben)."))
        << m_boxes.boxes().last().text.toStdString();
    EXPECT_EQ(stored("01111", "CODE_NR"), "<none>");
    EXPECT_EQ(recordCount(), int(std::size(fixture)));
    EXPECT_EQ(testsupport::fileBytes(dbk + "/BRNT.DBF"), tableBefore);
    EXPECT_EQ(testsupport::fileBytes(dbk + "/BRNT.FPT"), memoBefore);
}
