// The profile manager and the merge dialog on fixture tables, with scripted dialogs and boxes.

#include "catalog/wdtaobjektprofil.h"

#include "catalog/catalogshell.h"
#include "catalog/wdtaobjverw.h"
#include "catalog/wdlgobjprofjoin.h"
#include "platform/recordingmessageservice.h"
#include "platform/ui/animationcontrol.h"
#include "profilefixture.h"
#include "support/cadstandin.h"
#include "support/cuttexts.h"
#include "support/readonlyfolder.h"
#include "support/unstorabletext.h"
#include "support/widgetapp.h"
#include "ui/wdlganimation.h"
#include "xbase/filesizelimit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QMap>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

#include <deque>
#include <optional>
#include <functional>

using namespace catalog;
using platform::MessageResult;

namespace {

class StatusRecorder : public CatalogShell
{
public:
    void setWaitPointer(bool) override {}
    void setStatusText(const QString &text) override { texts.append(text); }
    void showProgress(bool) override {}
    void setProgress(int) override {}
    void minimise() override {}
    void showHelp(const QString &, const QString &) override {}
    QStringList texts;
};

// Fixture for the profile manager: ensures a widget application, then sets up the base fixture,
// and builds the manager through open() with scripted dialogs whose calls and answers it keeps in
// the members below.
class ProfileManagerTest : public ObjectProfileTest
{
protected:
    void SetUp() override
    {
        // A QApplication must exist before any widget is built, so this comes before the base
        // fixture's set-up and before open().
        testsupport::ensureWidgetApplication();
        ObjectProfileTest::SetUp();
    }
    // With the real name-and-description dialog when asked.
    WDTAOBJEKTPROFIL &open(bool realDialog = false)
    {
        // Each hook pops its next answer from a queue and records what it was asked, so a test
        // scripts answers before pressing a button and checks the requests afterwards.
        ProfileDialogs dialogs;
        // Records the mode and "name|info" of every call, then returns the front of m_entered; an
        // empty queue gives nullopt, a dialog that returns nothing.
        dialogs.editProfile = [this](QWidget *, int mode, const QString &name,
                                     const QString &info) -> std::optional<std::pair<QString, QString>> {
            m_edits.append({mode, name + "|" + info});
            if (m_entered.empty())
                return std::nullopt;
            const auto entered = m_entered.front();
            m_entered.pop_front();
            return entered;
        };
        // Records each request and returns the front of m_files, or a default answer once the
        // queue is empty.
        dialogs.fileDialog = [this](QWidget *, const ui::FileDialogRequest &request) {
            m_fileRequests.append(request);
            if (m_files.empty())
                return ui::FileDialogAnswer{};
            const auto answer = m_files.front();
            m_files.pop_front();
            return answer;
        };
        // The merge dialog is not shown; only the number of calls is kept.
        dialogs.join = [this](QWidget *, maker::dbObjProf &) { ++m_joins; };
        // This replacement must follow the scripted assignment above, which it overrides with the
        // standard dialog.
        if (realDialog)
            dialogs.editProfile = ProfileDialogs::standard().editProfile;
        // Replacing m_manager destroys any manager a previous open() built, so each test works on
        // a fresh one.
        m_manager = std::make_unique<WDTAOBJEKTPROFIL>(nullptr, &m_status, dialogs);
        return *m_manager;
    }
    // The profile names in the list's row order, which the tests compare whole, for example
    // {"Planung", "Standard"}.
    QStringList listed() const
    {
        QStringList names;
        for (int row = 0; row < m_manager->LSTPROFILE()->count(); ++row)
            names.append(m_manager->LSTPROFILE()->item(row)->text());
        return names;
    }

    // Holds every message box shown, with caption, text and buttons, and hands out the answers
    // given to script() in order.
    platform::RecordingMessageService m_boxes;
    StatusRecorder m_status;
    std::unique_ptr<WDTAOBJEKTPROFIL> m_manager;
    // One (name, description) pair per edit dialog call, consumed front first.
    std::deque<std::pair<QString, QString>> m_entered;
    // Mode and "name|info" for each edit dialog call, in call order.
    QList<std::pair<int, QString>> m_edits;
    // Answers to the file dialog: the chosen path and a form, where 1 is the archive and 2 the
    // table form, as the trace in the export test names them.
    std::deque<ui::FileDialogAnswer> m_files;
    QList<ui::FileDialogRequest> m_fileRequests;
    // Counts calls of the merge hook.
    int m_joins = 0;
};

} // namespace

TEST_F(ProfileManagerTest, OpensOnTheCurrentProfileAndGuardsDelete)
{
    WDTAOBJEKTPROFIL &manager = open();
    EXPECT_EQ(manager.windowTitle(), "Objektprofile verwalten");
    EXPECT_EQ(listed(), (QStringList{"Planung", "Standard"}));
    EXPECT_EQ(manager.FTAKTPROFIL()->text(), "Aktuelles Profil:\r\nStandard");
    EXPECT_EQ(manager.FTINFO()->text(), "Beschreibung von Standard");
    // The marked profile is the current one, Standard, so delete is disabled until another profile
    // is marked.
    EXPECT_FALSE(manager.button("PBLOESCHEN")->isEnabled());
    manager.markProfile("Planung");
    EXPECT_TRUE(manager.button("PBLOESCHEN")->isEnabled());
    EXPECT_EQ(manager.FTINFO()->text(), "Beschreibung von Planung");

    // A double click makes the marked profile current; then it cannot be deleted.
    emit manager.LSTPROFILE()->itemDoubleClicked(manager.LSTPROFILE()->currentItem());
    EXPECT_EQ(manager.currentProfile(), "Planung");
    // The double click also stores the choice, which GetCurrentProfile then reads back.
    EXPECT_EQ(maker::GetCurrentProfile(), "Planung");
    EXPECT_FALSE(manager.button("PBLOESCHEN")->isEnabled());
    EXPECT_TRUE(manager.button("PBOK")->isEnabled());
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

TEST_F(ProfileManagerTest, AMissingCurrentProfileShowsStandardWithoutWritingIt)
{
    // Stores a current profile that no row of the fixture table names.
    ASSERT_TRUE(maker::SetCurrentProfile("Verschwunden"));
    WDTAOBJEKTPROFIL &manager = open();
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes().first().caption, "Objektprofil");
    EXPECT_EQ(m_boxes.boxes().first().text, "Ich habe das Profil Verschwunden nicht gefunden! Ich setze das Standardprofil");
    EXPECT_EQ(manager.currentProfile(), "Standard");
    // The manager falls back to Standard for display, but the stored setting keeps the missing
    // name.
    EXPECT_EQ(maker::GetCurrentProfile(), "Verschwunden");
}

TEST_F(ProfileManagerTest, CopySettingsAndDeleteThroughTheButtons)
{
    WDTAOBJEKTPROFIL &manager = open();
    manager.markProfile("Planung");
    m_entered = {{"Plan", "Kopie der Planung"}};
    // The Ok answers the box about the name already present, after which the copy is made as
    // Plan1.
    m_boxes.script({MessageResult::Ok});
    manager.PBNEU();
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes().first().text,
              "Der von Ihnen eingegebene Name ist bereits vorhanden!\r\nIch ändere den Namen zu Plan1");
    EXPECT_EQ(m_status.texts.last(), "BRNT0007 wurde aus BRNT0001 erzeugt!");
    EXPECT_EQ(listed(), (QStringList{"Plan1", "Planung", "Standard"}));
    // The new table BRNT0007 holds exactly the objects of Planung's table BRNT0001.
    EXPECT_EQ(objectsOf(dbk("BRNT0007.DBF")), objectsOf(dbk("BRNT0001.DBF")));

    manager.markProfile("Plan1");
    m_entered = {{"Standard", "x"}};
    manager.PBEINSTELL();
    // The settings dialog opens in mode 2 with the marked profile's current name and description.
    EXPECT_EQ(m_edits.last(), std::pair(2, QString("Plan1|Kopie der Planung")));
    EXPECT_EQ(m_boxes.boxes().last().caption, "Objektprofil-Eigenschaften");
    // "Standard" is taken, so the edit is refused with this box and the list stays as it was.
    EXPECT_EQ(m_boxes.boxes().last().text, "Der Name 'Standard' ist bereits vergeben!");
    m_entered = {{"Variante", "umbenannt"}};
    manager.PBEINSTELL();
    // After the rename the list is sorted again, so Variante comes last.
    EXPECT_EQ(listed(), (QStringList{"Planung", "Standard", "Variante"}));
    EXPECT_EQ(manager.FTINFO()->text(), "umbenannt");

    manager.markProfile("Variante");
    m_boxes.script({MessageResult::No});
    // The No answer leaves the profile in place; only the Yes below deletes it and its table file.
    manager.PBLOESCHEN();
    EXPECT_TRUE(listed().contains("Variante"));
    EXPECT_EQ(m_boxes.boxes().last().text, "Wollen Sie das Profil Variante\r\nwirklich löschen?");
    m_boxes.script({MessageResult::Yes});
    manager.PBLOESCHEN();
    EXPECT_EQ(listed(), (QStringList{"Planung", "Standard"}));
    EXPECT_FALSE(QFileInfo::exists(dbk("BRNT0007.DBF")));
    // After the delete the current item goes back to Standard.
    EXPECT_EQ(manager.LSTPROFILE()->currentItem()->text(), "Standard");
}

// The settings dialog refuses a name or description the profile table cannot store before
// anything is written: it stays open with the typed text, which corrected is saved.
TEST_F(ProfileManagerTest, TheSettingsDialogKeepsTextTheTableCannotStore)
{
    WDTAOBJEKTPROFIL &manager = open(true);
    manager.markProfile("Planung");
    const QString file = dbk("OBJPROF.DBF");
    // The raw bytes of the profile table, compared after each refused entry to prove nothing was
    // written.
    const QByteArray before = testsupport::tableFileBytes(file);
    std::vector<testsupport::UnstorableCase> cases = testsupport::unstorableCases();
    cases.push_back({"Profil ≥ Zwei", "≥"}); // into the name
    // One observation per case: whether the dialog stayed open, the text it holds, the last box's
    // text and caption, and whether the table file changed.
    struct Seen
    {
        bool open;
        QString text, box, caption;
        bool written;
    };
    QList<Seen> seen;
    // PBEINSTELL does not return while its modal dialog is open, so a timer polling every 5 ms
    // drives the dialog from inside its event loop.
    QTimer typing;
    typing.setInterval(5);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<WDLGNEUESPROFIL *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped at once so the cases run only on the first poll that finds the dialog.
        typing.stop();
        for (const testsupport::UnstorableCase &c : cases) {
            // Cases whose text starts with "Profil" go into the name with "neu" as description;
            // every other case goes into the description under the name "Entwurf".
            const bool name = c.text.startsWith("Profil");
            dialog->SLENAME()->setText(name ? c.text : QStringLiteral("Entwurf"));
            dialog->MLEINFO()->clear();
            testsupport::typeByCharacter(*dialog->MLEINFO(), name ? QStringLiteral("neu") : c.text);
            dialog->findChild<QPushButton *>("PBOK")->click();
            // Read right after the click, while the dialog is still open with the refused text.
            seen.append({dialog->isVisible(), name ? dialog->PROFILNAME() : dialog->PROFILINFO(),
                         m_boxes.boxes().isEmpty() ? QString() : m_boxes.boxes().last().text,
                         m_boxes.boxes().isEmpty() ? QString() : m_boxes.boxes().last().caption,
                         testsupport::tableFileBytes(file) != before});
        }
        // A storable entry last, so OK closes the dialog and PBEINSTELL can return.
        dialog->SLENAME()->setText("Entwurf");
        dialog->MLEINFO()->setPlainText("GRZ 0,4 und mehr");
        dialog->findChild<QPushButton *>("PBOK")->click();
    });
    typing.start();
    manager.PBEINSTELL();

    ASSERT_EQ(seen.size(), qsizetype(cases.size()));
    for (qsizetype i = 0; i < seen.size(); ++i) {
        const testsupport::UnstorableCase &c = cases.at(std::size_t(i));
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_TRUE(seen[i].open);
        EXPECT_EQ(seen[i].text, c.text);
        EXPECT_EQ(seen[i].caption, "Profil ändern");
        const QString field = c.text.startsWith("Profil") ? "PNAME" : "INFO";
        EXPECT_EQ(seen[i].box, "Das Zeichen „" + c.character + "“ lässt sich im Feld " + field
                                   + " in dieser Tabelle nicht speichern (sie ist in Windows-1252 geschrieben).");
        EXPECT_FALSE(seen[i].written);
    }
    // Planung was saved under the corrected name Entwurf, which sorts before Standard.
    EXPECT_EQ(listed(), (QStringList{"Entwurf", "Standard"}));
    EXPECT_EQ(manager.FTINFO()->text(), "GRZ 0,4 und mehr");
}

TEST_F(ProfileManagerTest, ExportAndImportThroughTheButtons)
{
    const QString usr = m_install.folder("USR");
    WDTAOBJEKTPROFIL &manager = open();
    manager.markProfile("Planung");
    // Form 2 writes the table form: the chosen .OED file and an .FPT beside it, as the box below
    // lists.
    m_files = {{usr + "/Weitergabe.OED", 2}};
    manager.PBEXPORT();
    ASSERT_EQ(m_fileRequests.size(), 1);
    // The suggested file name is the profile's name with ".OED".
    EXPECT_EQ(m_fileRequests.first().initialName, "Planung.OED");
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_TRUE(m_boxes.boxes().first().text.endsWith(usr + "/Weitergabe.OED und \r\n" + usr + "/Weitergabe.FPT"))
        << qPrintable(m_boxes.boxes().first().text);

    m_files = {{usr + "/Weitergabe.OED", 1}};
    manager.PBIMPORT();
    // The import creates the next table, BRNT0007, with the objects of the exported Planung table.
    EXPECT_EQ(m_status.texts.last(), "BRNT0007 wurde erzeugt!");
    EXPECT_TRUE(listed().contains("Weitergabe"));
    EXPECT_EQ(objectsOf(dbk("BRNT0007.DBF")), objectsOf(dbk("BRNT0001.DBF")));

    manager.PBJOIN();
    EXPECT_EQ(m_joins, 1);
}

// An export the system refuses names the cause it answered, in both forms: a missing folder is
// no full disk (the space question is not asked for it), a folder no one may write into and a
// file that grows past what the system allows are told as such. Nothing is left at the chosen
// name.
TEST_F(ProfileManagerTest, AnExportTheSystemRefusesNamesTheCause)
{
    const QString usr = m_install.folder("USR");
    const QString locked = m_install.folder("GESPERRT");
    ASSERT_TRUE(QDir().mkpath(locked));
    testsupport::ReadOnlyFolder readOnly(locked);
    // Where the folder can still be written, as for the superuser, no refusal can be shown and the
    // test is skipped.
    if (!readOnly.refuses())
        GTEST_SKIP() << "no folder here refuses the superuser";
    const struct
    {
        const char *name;
        QString folder;
        std::optional<rlim_t> sizeLimit;
        QString cause;
    } cases[] = {
        {"missing folder", usr + "/fehlt", {}, "Den Ordner gibt es nicht."},
        {"read-only folder", locked, {}, "Die Berechtigung zum Schreiben fehlt."},
        {"size limit", usr, 1024, "Die Datei überschreitet die zulässige Größe."},
    };
    WDTAOBJEKTPROFIL &manager = open();
    manager.markProfile("Planung");
    for (const auto &c : cases) {
        // Every cause is tried with both forms, 1 the archive and 2 the table.
        for (const int form : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (form == 1 ? ", archive" : ", table"));
            const QString file = c.folder + "/Weitergabe.OED";
            m_files = {{file, form}};
            // Box count before the export, so exactly one new box is expected.
            const qsizetype before = m_boxes.boxes().size();
            {
                // The file size limit, 1024 for the size case, holds only inside this block, so
                // the export runs under it and the later checks and cases do not.
                std::optional<xbasetest::FileSizeLimit> full;
                if (c.sizeLimit)
                    full.emplace(*c.sizeLimit);
                manager.PBEXPORT();
            }
            ASSERT_EQ(m_boxes.boxes().size(), before + 1);
            const QString text = m_boxes.boxes().last().text;
            EXPECT_TRUE(text.startsWith("Das Objektprofil konnte nicht exportiert werden!\r\n")) << qPrintable(text);
            EXPECT_TRUE(text.contains(c.cause)) << qPrintable(text);
            // A refused export leaves no file at the chosen path.
            EXPECT_FALSE(QFileInfo::exists(file));
        }
    }
}

TEST_F(ProfileManagerTest, TheMergeDialogWantsTwoTablesAndReportsARefusal)
{
    maker::dbObjProf profiles;
    WDLGOBJPROFJOIN dialog(nullptr, profiles);
    EXPECT_EQ(dialog.windowTitle(), "Objektprofile abgleichen");
    // The list holds both fixture profiles; OK stays disabled until source and target are chosen
    // and differ.
    ASSERT_EQ(dialog.LSTQUELLPROFIL()->count(), 2);
    EXPECT_FALSE(dialog.button("PBOK")->isEnabled());
    dialog.LSTQUELLPROFIL()->setCurrentRow(0);
    dialog.LSTZIELPROFIL()->setCurrentRow(0);
    EXPECT_FALSE(dialog.button("PBOK")->isEnabled()) << "the same profile";
    dialog.LSTZIELPROFIL()->setCurrentRow(1);
    EXPECT_TRUE(dialog.button("PBOK")->isEnabled());

    // A target whose table is missing: reported, the buttons come back, the dialog stays.
    QFile::remove(dbk("BRNT.DBF"));
    dialog.LSTQUELLPROFIL()->setCurrentRow(0); // Planung
    dialog.PBOK();
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_TRUE(m_boxes.boxes().first().text.startsWith("Ich konnte die Datei BRNT nicht öffnen!"));
    EXPECT_TRUE(dialog.button("PBOK")->isEnabled());
    EXPECT_TRUE(dialog.button("PBCANCEL")->isEnabled());
}

// The merge dialog's controls follow it when it is resized, by their anchors: the lists grow,
// the check box, the progress bar and the buttons follow the lower edge (the buttons also the
// right one); the two-line check box shows its caption whole.
TEST_F(ProfileManagerTest, TheMergeDialogsControlsFollowItsSize)
{
    maker::dbObjProf profiles;
    WDLGOBJPROFJOIN dialog(nullptr, profiles);
    // Checked before and after resizing: every caption fits its control.
    EXPECT_EQ(testsupport::cutTexts(dialog), "");
    EXPECT_EQ(dialog.CHKUSERMOD()->text(),
              "Bei vorhandenen Festsetzungen Benutzeränderungen aus dem Quellprofil übernehmen");
    // Geometry of a named child, read relative to its parent.
    const auto place = [&dialog](const char *name) { return dialog.findChild<QWidget *>(name)->geometry(); };
    const char *const names[] = {"GB1", "LSTQUELLPROFIL", "LSTZIELPROFIL", "FTQUELLE", "CHKUSERMOD", "PROGBJOIN",
                                 "PBOK", "PBCANCEL"};
    // The initial size doubles as the minimum that the shrink at the end checks against.
    const QSize formSize = dialog.size();
    QMap<QString, QRect> before;
    for (const char *name : names)
        before.insert(name, place(name));
    const QSize grown = dialog.size() + QSize(60, 40);
    dialog.resize(grown);
    // Lets the resize and layout events run before the geometries are read.
    QCoreApplication::processEvents();
    ASSERT_EQ(dialog.size(), grown);
    // Expects the old top-left moved by "by" and the old size grown by "growth"; for example PBOK
    // moves by (60, 40) and keeps its size.
    const auto moved = [&](const char *name, QPoint by, QSize growth) {
        EXPECT_EQ(place(name), QRect(before.value(name).topLeft() + by, before.value(name).size() + growth)) << name;
    };
    moved("GB1", {0, 0}, {60, 40});
    moved("LSTQUELLPROFIL", {0, 0}, {0, 40});
    moved("LSTZIELPROFIL", {0, 0}, {60, 40});
    moved("FTQUELLE", {0, 0}, {0, 0});
    moved("CHKUSERMOD", {0, 40}, {0, 0});
    moved("PROGBJOIN", {0, 40}, {0, 0});
    moved("PBOK", {60, 40}, {0, 0});
    moved("PBCANCEL", {60, 40}, {0, 0});
    EXPECT_EQ(testsupport::cutTexts(dialog), "");
    // Asked for 200 by 200 less, the dialog stays at its form size.
    dialog.resize(formSize - QSize(200, 200));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.size(), formSize) << "not smaller than its form";
}

namespace {

// Runs a command and counts the frames that the copy animation of its progress dialog shows
// meanwhile.
int copyAnimationFrames(const std::function<void()> &command)
{
    int frames = 0;
    // A QPointer becomes null when its animation is destroyed, so each progress dialog's animation
    // is connected only once and a later one is connected anew.
    QPointer<platform::AnimationControl> watched;
    QTimer look;
    // The timer fires only when the command runs the event loop, so it finds the progress dialog
    // while the work is still under way.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<ui::WDLGANIMATION *>(window);
            auto *animation = progress ? progress->findChild<platform::AnimationControl *>("ANIMATION") : nullptr;
            // Only a visible dialog's animation counts; frames shown before it is found are not
            // counted.
            if (animation && animation != watched && progress->isVisible()) {
                watched = animation;
                QObject::connect(animation, &platform::AnimationControl::frameChanged, [&frames] { ++frames; });
            }
        }
    });
    look.start(5);
    command();
    return frames;
}

} // namespace

// The catalogue's exports run their work while the window thread goes on, so the copy
// animation moves (a memo of some megabytes makes packing it last); the imports unpack the
// same way, too quickly to count frames. What they write travels whole.
TEST_F(ProfileManagerTest, TheCopyAnimationMovesWhileTheCatalogueExports)
{
    testsupport::usePrivateSessionBus();
    QString memo;
    // A fixed seed makes the 6,000,000-letter memo the same on every run; its size makes the
    // export take long enough to count frames.
    QRandomGenerator letters(41);
    for (int i = 0; i < 6'000'000; ++i)
        memo.append(QChar(u'a' + letters.bounded(26)));
    makeCatalogue("BRNT", {{"03000", "Großer Text", memo}});
    const QString usr = m_install.folder("USR");

    WDTAOBJEKTPROFIL &manager = open();
    manager.markProfile("Standard");
    // Form 1, the archive, of the profile export.
    m_files = {{usr + "/Gross.OED", 1}};
    EXPECT_GE(copyAnimationFrames([&] { manager.PBEXPORT(); }), 2) << "profile export";
    m_files = {{usr + "/Gross.OED", 1}};
    manager.PBIMPORT();
    ASSERT_TRUE(profileList().contains("Gross"));
    // The imported profile's table holds the same objects as the catalogue BRNT.
    EXPECT_EQ(objectsOf(dbk(profileList().value("Gross") + ".DBF")), objectsOf(dbk("BRNT.DBF")));

    CatalogDialogs dialogs;
    dialogs.fileDialog = [this](QWidget *, const ui::FileDialogRequest &) {
        const ui::FileDialogAnswer answer = m_files.front();
        m_files.pop_front();
        return answer;
    };
    // Every text prompt during the import is answered with the code 03001.
    dialogs.askText = [](QWidget *, const QString &) { return QStringLiteral("03001"); };
    WDTAOBJVERW window(nullptr, {}, {}, nullptr, dialogs);
    // The periodic check is stopped so that it does not run during the export and import.
    window.checkTimer()->stop();
    window.SELECTOBJECT("03000");
    m_files = {{usr + "/gross.FED", 1}};
    EXPECT_GE(copyAnimationFrames([&] { window.PBEXPORT(); }), 2) << "designation export";
    m_files = {{usr + "/gross.FED", 1}};
    window.PBIMPORT();
    const QList<Object> objects = objectsOf(dbk("BRNT.DBF"));
    ASSERT_EQ(objects.size(), 4);
    // The last object is the imported copy under the code 03001, with the whole memo.
    EXPECT_EQ(objects.last(), (Object{"03001", "Großer Text", memo}));
}
