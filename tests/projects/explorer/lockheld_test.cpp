#include "explorerfixture.h"

#include "maker/myserver.h"
#include "maker/ui/mylistview.h"
#include "platform/messageservice.h"
#include "projects/explorer/projectassistant.h"
#include "projects/explorer/projectdialogs.h"
#include "projects/explorer/projectexplorer.h"
#include "support/familylocks.h"
#include "xbase/file.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTreeWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace {

using explorertest::ExplorerTest;
using platform::MessageResult;
using projects::PROJEKTEXPLORER;

// Answers the boxes in order; an answer may first let the other program go (its lock is then
// gone when the step is tried again). Each box is recorded with the time since the step began.
class AnsweringBoxes : public platform::MessageService
{
public:
    struct Answer
    {
        MessageResult result;
        std::function<void()> before;
    };

    AnsweringBoxes() : m_previous(platform::installMessageService(this)) { m_clock.start(); }
    ~AnsweringBoxes() override { platform::installMessageService(m_previous); }
    AnsweringBoxes(const AnsweringBoxes &) = delete;
    AnsweringBoxes &operator=(const AnsweringBoxes &) = delete;

    void script(std::deque<Answer> answers)
    {
        m_answers = std::move(answers);
        m_boxes.clear();
        m_clock.restart();
    }

    MessageResult present(const platform::MessageBoxRequest &request) override
    {
        m_boxes.append({request.caption + u'|' + request.text, m_clock.restart()});
        if (m_answers.empty())
            return MessageResult::Cancel;
        Answer answer = m_answers.front();
        m_answers.pop_front();
        if (answer.before)
            answer.before();
        m_clock.restart();
        return answer.result;
    }

    // Each box as "caption|text".
    QStringList texts() const
    {
        QStringList texts;
        for (const auto &box : m_boxes)
            texts << box.text;
        return texts;
    }
    // The longest time the step ran before a box, between two boxes, or after the last.
    qint64 longestWait() const
    {
        qint64 longest = m_clock.elapsed();
        for (const auto &box : m_boxes)
            longest = std::max(longest, box.after);
        return longest;
    }

private:
    struct Box
    {
        QString text;
        qint64 after;
    };
    platform::MessageService *m_previous;
    std::deque<Answer> m_answers;
    QList<Box> m_boxes;
    QElapsedTimer m_clock;
};

// Texts compared as one, so that a failure shows them.
std::string lines(const QStringList &texts)
{
    return texts.join(u'\n').toStdString();
}

QString lockedBox(const QString &caption)
{
    return caption + QStringLiteral("|Die Tabelle PROJEKTE.DBF ist von einem anderen Programm gesperrt.\r\n\r\n"
                                    "Sobald das andere Programm sie freigibt, können Sie es mit „Wiederholen“ noch "
                                    "einmal versuchen.");
}

QStringList listNames(const PROJEKTEXPLORER &explorer)
{
    QStringList names;
    for (int i = 0; i < explorer.listView()->topLevelItemCount(); ++i)
        names.append(explorer.listView()->topLevelItem(i)->text(0).trimmed());
    names.sort();
    return names;
}

QStringList treeNames(const PROJEKTEXPLORER &explorer)
{
    QStringList names;
    const QTreeWidgetItem *root = explorer.treeView()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        names.append(root->child(i)->text(0));
    names.sort();
    return names;
}

QStringList dialogNames(const projects::WDLGPROJEKTLADEN &dialog)
{
    QStringList names;
    for (int i = 0; i < dialog.projectList()->count(); ++i)
        names.append(dialog.projectList()->item(i)->text());
    names.sort();
    return names;
}

enum LockKind { FileLock, AppendLock, IndexWriteLock };
const char *const lockNames[] = {"file lock", "append lock", "index write lock"};

class LockHeldTest : public ExplorerTest
{
protected:
    void SetUp() override
    {
        ExplorerTest::SetUp();
        // Bounded as on the program's windows' thread.
        xbase::setThreadLockWait(std::chrono::milliseconds(maker::windowLockWaitMs));
        addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("Wohngebiet am Hang"));
        addProject(QStringLiteral("Beta"), QStringLiteral("beta"));
    }
    void TearDown() override
    {
        xbase::setThreadLockWait(std::nullopt);
        ExplorerTest::TearDown();
    }

    // Another program holds that lock of the project table until the holder is let go.
    std::unique_ptr<QProcess> hold(LockKind kind)
    {
        const QString table = QDir(m_install.dbk()).filePath("PROJEKTE.DBF");
        const QString index = QDir(m_install.dbk()).filePath("PROJEKTE.CDX");
        const std::pair<QString, QStringList> holder =
            kind == FileLock     ? std::pair{QStringLiteral(LOCKHOLDER), QStringList{table, "0"}}
            : kind == AppendLock ? testsupport::familyLockHolder({table})
                                 : testsupport::familyLockHolder({index});
        auto process = std::make_unique<QProcess>();
        process->start(holder.first, holder.second);
        EXPECT_TRUE(process->waitForReadyRead(10000)) << process->readAllStandardError().toStdString();
        EXPECT_EQ(process->readLine().trimmed(), "locked");
        return process;
    }

    static void letGo(QProcess &holder)
    {
        if (holder.state() == QProcess::NotRunning)
            return;
        holder.closeWriteChannel();
        EXPECT_TRUE(holder.waitForFinished(10000));
    }

    // An export file of the table form holding projects of those names.
    QString exportFile(int round, const QStringList &names)
    {
        const QString exported = folder(QStringLiteral("ablage")) + QStringLiteral("EXPORT%1.PED").arg(round);
        QString error;
        EXPECT_TRUE(maker::MYSERVER::CREATE(exported, explorertest::projectStructure(), QStringLiteral("DBFCDX"), &error))
            << error.toStdString();
        maker::MYSERVER source(exported, false);
        for (const QString &name : names)
            EXPECT_TRUE(source.APPEND() && source.FIELDPUT("P_NAME", name)
                        && source.FIELDPUT("Z_PFAD", folder(QStringLiteral("import/CAD"))) && source.COMMIT());
        return exported;
    }

    // Another program renames the project of that record.
    void renameElsewhere(quint32 record, const QString &name)
    {
        QProcess peer;
        peer.start(QStringLiteral(BMV_PEER), {m_install.dbk(), "put", "PROJEKTE.DBF", QString::number(record), "P_NAME", name});
        ASSERT_TRUE(peer.waitForFinished(10000));
        ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    }

    // The number the project counter gives next.
    static qint64 counterValue()
    {
        maker::MYSERVER counter(QStringLiteral("AUTOINC"));
        EXPECT_TRUE(counter.SEEK(QStringLiteral("P_NR")));
        return qint64(counter.FIELDGET("COUNTER").toDouble());
    }
};

// Another program holds a lock of the project table for as long as it likes while the planner
// lists, creates, deletes or imports projects. Each attempt answers within a moment; where the
// lock keeps the step from the table the planner gets the box that names it, with Wiederholen
// (tried again, the lock still held) and Abbrechen: then no list passes for the whole table and
// the table is as before. Once the other program lets go, Wiederholen does the step whole: each
// new project once, with the counter's next number (none taken twice).
TEST_F(LockHeldTest, EveryProjectWindowsStepUnderAnotherProgramsLockAsksAndNeverPassesForDone)
{
    std::unique_ptr<PROJEKTEXPLORER> explorer;
    std::unique_ptr<projects::WDLGPROJEKTLADEN> dialog;
    std::unique_ptr<projects::WDTAPROJEKTNEU> assistant;
    QString subject;   // the project a round deletes, or the first it creates
    const auto makeExplorer = [&] { explorer = std::make_unique<PROJEKTEXPLORER>(nullptr, m_shell); };
    const auto tableNames = [] { return projectRecords().keys(); };
    const QString incomplete = QStringLiteral("Projekt-Explorer (Liste unvollständig)");
    struct Step
    {
        const char *step;
        QString caption;
        const char *underLock;   // by kind of lock (file, append, index write): Kept out, Passes, '-' not tried
        int questionsFirst;      // boxes answered Yes before the lock shows (the delete question)
        std::function<void(int round)> open;   // before the table changes elsewhere
        std::function<void()> act;
        std::function<void()> givenUp;   // after Wiederholen, then Abbrechen, under the lock
        std::function<void()> done;      // after Wiederholen once the lock is gone, or passed
        int created;                     // projects the step makes
    };
    const Step steps[] = {
        {"the explorer lists every project", "Projekt-Explorer", "PPK", 0, [&](int) { makeExplorer(); },
         [&] { explorer->TREEVIEWMOUSEBUTTONDOWN(explorer->treeView()->topLevelItem(0), Qt::LeftButton); },
         [&] {
             EXPECT_EQ(explorer->windowTitle().toStdString(), incomplete.toStdString());
             EXPECT_LT(listNames(*explorer).size(), tableNames().size());
         },
         [&] {
             EXPECT_EQ(explorer->windowTitle().toStdString(), "Projekt-Explorer");
             EXPECT_EQ(lines(listNames(*explorer)), lines(tableNames()));
         },
         0},
        {"the explorer reads the table again after a change", "Projekt-Explorer", "PPK", 0, [&](int) { makeExplorer(); },
         [&] {
             m_shell.changed = true;
             explorer->DISPATCH();
         },
         [&] {
             EXPECT_EQ(explorer->windowTitle().toStdString(), incomplete.toStdString());
             EXPECT_LT(treeNames(*explorer).size(), tableNames().size());
         },
         [&] {
             EXPECT_EQ(explorer->windowTitle().toStdString(), "Projekt-Explorer");
             EXPECT_EQ(lines(treeNames(*explorer)), lines(tableNames()));
             EXPECT_EQ(lines(listNames(*explorer)), lines(tableNames()));
         },
         0},
        {"the load dialog lists every project", "Projekt laden", "PPK", 0, {},
         [&] { dialog = std::make_unique<projects::WDLGPROJEKTLADEN>(nullptr, m_shell); },
         [&] {
             EXPECT_TRUE(dialog->hasEnded()) << "a chooser with a part of the projects does not open";
             EXPECT_EQ(m_shell.chooser, nullptr);
         },
         [&] {
             EXPECT_FALSE(dialog->hasEnded());
             EXPECT_EQ(lines(dialogNames(*dialog)), lines(tableNames()));
         },
         0},
        {"the load dialog shows a project's description", "Projekt laden", "PPK", 0,
         [&](int) { dialog = std::make_unique<projects::WDLGPROJEKTLADEN>(nullptr, m_shell); },
         [&] { dialog->LISTVIEWMOUSEBUTTONDOWN(dialog->projectList()->findItems("Alpha", Qt::MatchExactly).value(0)); },
         [&] { EXPECT_EQ(dialog->infoText().toStdString(), ""); },
         [&] { EXPECT_EQ(dialog->infoText().toStdString(), "Wohngebiet am Hang"); },
         0},
        // A refused record lock has the box of a project edited elsewhere (its own test).
        {"the explorer deletes a project", "Projekt löschen", "-KK", 1,
         [&](int round) {
             subject = QStringLiteral("Weg %1").arg(round);
             addProject(subject, subject);
             makeExplorer();
             for (int i = 0; i < explorer->treeView()->topLevelItem(0)->childCount(); ++i)
                 if (explorer->treeView()->topLevelItem(0)->child(i)->text(0) == subject)
                     explorer->treeView()->setCurrentItem(explorer->treeView()->topLevelItem(0)->child(i));
             ASSERT_EQ(explorer->currentProject(), subject);
         },
         [&] { explorer->PROJEKTLOESCHEN(); },
         [&] { EXPECT_TRUE(treeNames(*explorer).contains(subject)); },
         [&] {
             EXPECT_FALSE(tableNames().contains(subject));
             EXPECT_EQ(lines(treeNames(*explorer)), lines(tableNames()));
         },
         0},
        {"the assistant creates a project", "Neues Projekt", "KKK", 0,
         [&](int round) {
             subject = QStringLiteral("Neu %1").arg(round);
             assistant = std::make_unique<projects::WDTAPROJEKTNEU>(nullptr, m_shell, m_install.dbk(), m_install.root());
             assistant->findChild<QLineEdit *>("SLE_NEU")->setText(subject);
             while (assistant->step() < 8)
                 assistant->PB_WEITER();
         },
         [&] { assistant->PB_FERTIG(); },
         [&] { EXPECT_TRUE(m_shell.opened.isEmpty()) << "no project is opened that is not in the table"; },
         [&] {
             EXPECT_TRUE(tableNames().contains(subject));
             ASSERT_EQ(m_shell.opened.size(), 1);
             EXPECT_EQ(m_shell.opened.first().first().toStdString(), subject.toStdString());
         },
         1},
        {"the explorer imports projects", "Projektinformationen importieren", "KKK", 0,
         [&](int round) {
             subject = QStringLiteral("Import %1").arg(round);
             const QString exported = exportFile(round, {subject + " a", subject + " b"});
             makeExplorer();
             explorer->setFileDialog([exported](QWidget *, const ui::FileDialogRequest &) {
                 return ui::FileDialogAnswer{exported, 1};
             });
         },
         [&] { explorer->IMPORTPROJECTS(); },
         [&] { EXPECT_FALSE(treeNames(*explorer).contains(subject + " a")); },
         [&] {
             EXPECT_TRUE(tableNames().contains(subject + " a"));
             EXPECT_TRUE(tableNames().contains(subject + " b"));
             EXPECT_EQ(lines(treeNames(*explorer)), lines(tableNames()));
         },
         2},
    };

    int round = 0;
    for (const Step &s : steps) {
        for (const LockKind kind : {FileLock, AppendLock, IndexWriteLock}) {
            const char underLock = s.underLock[kind];
            for (const bool letGoAtTheFirstBox : {false, true}) {
                if (underLock == '-' || (letGoAtTheFirstBox && underLock != 'K'))
                    continue;
                const bool givenUp = underLock == 'K' && !letGoAtTheFirstBox;
                SCOPED_TRACE(std::string(s.step) + " under the " + lockNames[kind]
                             + (letGoAtTheFirstBox ? ", let go at the first box" : ""));
                ++round;
                AnsweringBoxes boxes;
                m_shell.opened.clear();
                addProject(QStringLiteral("Nachbar"), QStringLiteral("nachbar%1").arg(round));
                const quint32 neighbour = projects::openProjectTable()->LASTREC();
                if (s.open)
                    s.open(round);
                // Another copy of the program has just named a project: what the windows hold of
                // the index is no longer current.
                renameElsewhere(neighbour, QStringLiteral("Nachbar %1").arg(round));
                const QMap<QString, QStringList> before = projectRecords();
                const QList<int> numbersBefore = projectNumbers();
                const qint64 nextNumber = counterValue();
                const std::unique_ptr<QProcess> holder = hold(kind);
                std::deque<AnsweringBoxes::Answer> answers(std::size_t(s.questionsFirst), {MessageResult::Yes, {}});
                if (letGoAtTheFirstBox)
                    answers.push_back({MessageResult::Retry, [&] { letGo(*holder); }});
                else
                    answers.insert(answers.end(), {{MessageResult::Retry, {}}, {MessageResult::Cancel, {}}});
                boxes.script(answers);

                s.act();
                EXPECT_LT(boxes.longestWait(), 2000);
                const int lockBoxes = underLock != 'K' ? 0 : letGoAtTheFirstBox ? 1 : 2;
                EXPECT_EQ(lines(boxes.texts().mid(s.questionsFirst)), lines(QStringList(lockBoxes, lockedBox(s.caption))));
                letGo(*holder);
                if (givenUp) {
                    s.givenUp();
                    EXPECT_EQ(projectRecords(), before) << "the project table as before";
                } else {
                    s.done();
                    QList<int> made = projectNumbers();
                    for (const int number : numbersBefore)
                        made.removeOne(number);
                    QList<int> wanted;
                    for (int i = 0; i < s.created; ++i)
                        wanted.append(int(nextNumber) + i);
                    EXPECT_EQ(made, wanted) << "each new project has the counter's next number";
                }
                explorer.reset();
                dialog.reset();
                assistant.reset();
            }
        }
    }
}

} // namespace
