/*
 * Drives the new-project assistant by setting its input line and calling its button handlers
 * directly, then checks the folders made on disk, the stored project record, the recorded message
 * boxes and what the shell fixture saw changed and opened. makeAssistant builds a fresh assistant
 * over the fixture's shell and installation, and input and button find its child widgets by object
 * name, so every test depends on those names. A RecordingMessageService made before the assistant
 * captures the boxes it shows. The traced flow is: step 1 takes the name, steps 2 to 7 each
 * propose a folder, and step 8 takes the description before PB_FERTIG finishes.
 */
#include "explorerfixture.h"

#include "maker/registry.h"
#include "platform/recordingmessageservice.h"
#include "projects/explorer/projectassistant.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using explorertest::ExplorerTest;
using projects::WDTAPROJEKTNEU;

// Adds an assistant factory and widget lookups by object name to the shared explorer fixture.
class AssistantTest : public ExplorerTest
{
protected:
    // Each call builds an independent assistant with no parent, over the fixture's shell, its DBK
    // path and the installation root, so the looping tests can start fresh on every pass.
    std::unique_ptr<WDTAPROJEKTNEU> makeAssistant()
    {
        return std::make_unique<WDTAPROJEKTNEU>(nullptr, m_shell, m_install.dbk(), m_install.root());
    }
    // findChild searches all descendants by object name and returns null when none matches; the
    // tests rely on the assistant naming its line edit SLE_NEU.
    static QLineEdit *input(WDTAPROJEKTNEU &assistant) { return assistant.findChild<QLineEdit *>("SLE_NEU"); }
    // Looks a push button up by object name, such as PB_WEITER or PB_FERTIG; the result is null
    // when no button has that name.
    static QPushButton *button(WDTAPROJEKTNEU &assistant, const char *name)
    {
        return assistant.findChild<QPushButton *>(name);
    }
};

// Walks the whole assistant with a name that has two leading blanks: the proposed folder paths
// keep those blanks, while the record and the opened project use the trimmed name.
TEST_F(AssistantTest, CreatesTheProjectWithItsFoldersRecordAndNumber)
{
    platform::RecordingMessageService boxes;
    auto assistant = makeAssistant();
    EXPECT_FALSE(button(*assistant, "PB_WEITER")->isEnabled()) << "an empty name cannot be left";
    input(*assistant)->setText(QStringLiteral("  Neubaugebiet Süd"));
    EXPECT_TRUE(button(*assistant, "PB_WEITER")->isEnabled());
    // Leaves step 1; the base path below still holds the two blanks, because the folders are
    // proposed from the untrimmed input.
    assistant->PB_WEITER();

    // Every folder is proposed from the one before: CAD twice, then its siblings.
    const QString base = m_install.root() + QStringLiteral("/  Neubaugebiet Süd/");
    // Expected text for steps 2 to 7, read with index step - 2; for example step 4 reads
    // proposals.at(2), SACHDAT. The same list later checks that each folder exists, so CAD is
    // simply checked twice.
    const QStringList proposals = {"CAD", "CAD", "SACHDAT", "TEXTE", "TABELLEN", "MULTIMEDIA"};
    // Each pass accepts the proposal unchanged, so after step 7 the assistant stands on step 8.
    for (int step = 2; step <= 7; ++step) {
        ASSERT_EQ(assistant->step(), step);
        EXPECT_EQ(input(*assistant)->text(), base + proposals.at(step - 2)) << "step " << step;
        assistant->PB_WEITER();
    }
    ASSERT_EQ(assistant->step(), 8);
    // isVisibleTo answers relative to the assistant, which holds even though the assistant is
    // never shown in this test.
    EXPECT_TRUE(button(*assistant, "PB_FERTIG")->isVisibleTo(assistant.get()));
    EXPECT_FALSE(button(*assistant, "PB_WEITER")->isVisibleTo(assistant.get()));
    // The INFO field is compared after CRLF is turned back into LF, so the table may store either
    // line ending.
    assistant->findChild<QPlainTextEdit *>("MLE_INFO")->setPlainText(QStringLiteral("Erste Zeile\nZweite Zeile"));
    assistant->PB_FERTIG();

    // No box at all means every folder was made and the record was stored without a warning.
    EXPECT_TRUE(boxes.boxes().isEmpty());
    for (const QString &sub : proposals)
        EXPECT_TRUE(QFileInfo(base + sub).isDir()) << sub.toStdString();
    auto table = projects::openProjectTable();
    // The search key is lower case and has no leading blanks, yet the seek finds the record, so
    // the match ignores case.
    ASSERT_TRUE(projects::seekProject(*table, QStringLiteral("neubaugebiet süd")));
    EXPECT_EQ(table->FIELDGETTRIM("P_NAME"), QStringLiteral("Neubaugebiet Süd")) << "stored trimmed, so it is found";
    // The first project in this installation gets number 1000; the NEWID call below returns the
    // next number, 1001.
    EXPECT_EQ(table->FIELDGET("P_NR").toDouble(), 1000.0);
    // A closing separator is added to each folder path on storing, since the accepted input had
    // none.
    EXPECT_EQ(table->FIELDGETTRIM("Z_PFAD"), base + QStringLiteral("CAD/"));
    EXPECT_EQ(table->FIELDGETTRIM("S_PFAD"), base + QStringLiteral("SACHDAT/"));
    EXPECT_EQ(table->FIELDGETTRIM("M_PFAD"), base + QStringLiteral("MULTIMEDIA/"));
    EXPECT_EQ(table->FIELDGET("INFO").toString().replace("\r\n", "\n"), QStringLiteral("Erste Zeile\nZweite Zeile"));
    // FIRSTWRITE holds the day the project was created, which is compared with today.
    EXPECT_EQ(table->FIELDGET("FIRSTWRITE").toDate(), QDate::currentDate());
    EXPECT_EQ(maker::dbAutoInc().NEWID(QStringLiteral("P_NR")), 1001) << "the counter moved on";

    // The shell fixture records that the project list changed and keeps one entry per opened
    // project, whose first element is the name.
    EXPECT_TRUE(m_shell.changed);
    ASSERT_EQ(m_shell.opened.size(), 1);
    EXPECT_EQ(m_shell.opened.first().first(), QStringLiteral("Neubaugebiet Süd")) << "opened by the trimmed name";
}

// Folders that cannot be made are named; the project is created and opened all the same.
TEST_F(AssistantTest, FoldersThatCannotBeMadeAreNamedAndTheProjectStands)
{
    // A plain file named blockiert makes every folder below that path impossible to create.
    m_install.writeFile("blockiert", "eine Datei, kein Ordner");
    const QString blocked = m_install.root() + QStringLiteral("/blockiert/");
    platform::RecordingMessageService boxes;
    auto assistant = makeAssistant();
    input(*assistant)->setText(QStringLiteral("P"));
    assistant->PB_WEITER();
    // Only the drawing folder is pointed below the file; the later proposals follow from it, so
    // every folder ends up under blocked.
    input(*assistant)->setText(blocked + QStringLiteral("CAD"));
    while (assistant->step() < 8)
        assistant->PB_WEITER();
    assistant->PB_FERTIG();

    // A single warning gathers all folders that failed, rather than one box per folder.
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("Neues Projekt"));
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MessageIcon::Warning);
    QStringList missing;
    // The warning lists the folders in this order, TEXTE before SACHDAT, unlike the order they are
    // proposed, each with its closing separator; CAD appears once although two steps proposed it.
    for (const char *sub : {"CAD/", "TEXTE/", "SACHDAT/", "TABELLEN/", "MULTIMEDIA/"})
        missing << blocked + QString::fromLatin1(sub);
    EXPECT_EQ(boxes.boxes()[0].text,
              QStringLiteral("Das Projekt ist angelegt, aber diese Verzeichnisse konnten nicht erstellt werden:\r\n")
                  + missing.join(QStringLiteral("\r\n")));
    auto table = projects::openProjectTable();
    ASSERT_TRUE(projects::seekProject(*table, QStringLiteral("P")));
    // The record keeps the drawing path as entered even though that folder could not be made.
    EXPECT_EQ(table->FIELDGETTRIM("Z_PFAD"), blocked + QStringLiteral("CAD/"));
    ASSERT_EQ(m_shell.opened.size(), 1);
}

// The project folder setting names the folder the projects go into, with or without its
// closing separator.
TEST_F(AssistantTest, TheProjectFolderSettingIsAFolderWithOrWithoutItsSeparator)
{
    // User setting the assistant reads for the folder that projects go into.
    const QString key = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras");
    // Both spellings must give the same proposal, /daten/Projekte/Hafen/CAD, with no doubled
    // separator for the one that already ends in a slash.
    for (const QString &setting : {QStringLiteral("/daten/Projekte"), QStringLiteral("/daten/Projekte/")}) {
        // Written before makeAssistant so the new assistant sees it; the second pass overwrites
        // the first value.
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, key, QStringLiteral("PROJEKT_PFAD"), setting);
        auto assistant = makeAssistant();
        input(*assistant)->setText(QStringLiteral("Hafen"));
        assistant->PB_WEITER();
        EXPECT_EQ(input(*assistant)->text(), QStringLiteral("/daten/Projekte/Hafen/CAD")) << setting.toStdString();
    }
}

// The assistant is shown because default buttons and keyboard focus only take effect on a visible
// window.
TEST_F(AssistantTest, NextIsTheDefaultAndTheLastStepTypesIntoTheDescription)
{
    auto assistant = makeAssistant();
    assistant->show();
    EXPECT_TRUE(button(*assistant, "PB_WEITER")->isDefault());
    input(*assistant)->setText(QStringLiteral("Marktplatz"));
    while (assistant->step() < 8)
        assistant->PB_WEITER();
    auto *description = assistant->findChild<QPlainTextEdit *>("MLE_INFO");
    // On step 8, focus moves to the description field, so typed keys land there.
    EXPECT_EQ(assistant->focusWidget(), description);
    // The typed text contains a blank; the test checks that the blank reaches the field as text
    // and the assistant stays on step 8.
    QTest::keyClicks(assistant->focusWidget(), QStringLiteral("Neue Mitte"));
    EXPECT_EQ(description->toPlainText(), "Neue Mitte");
    EXPECT_EQ(assistant->step(), 8) << "no blank went back a step";
}

// The duplicate check compares the trimmed input against the whole stored name, ignoring case; a
// prefix or a longer name passes.
TEST_F(AssistantTest, RefusesOnlyTheWholeNameOfAListedProject)
{
    // Adds a project named Hausbau whose folder is hausbau.
    addProject(QStringLiteral("Hausbau"), QStringLiteral("hausbau"));
    struct Case
    {
        const char *input;
        bool refused;
    };
    // "  HAUSBAU " is refused after trimming and case folding; "Haus" and "Hausbau Nord" only
    // share a prefix and go on to step 2.
    for (const Case c : {Case{"  HAUSBAU ", true}, Case{"hausbau", true}, Case{"Haus", false}, Case{"Hausbau Nord", false}}) {
        // A fresh recorder and assistant for each case keep boxes from one case from counting in
        // the next.
        platform::RecordingMessageService boxes;
        auto assistant = makeAssistant();
        input(*assistant)->setText(QString::fromUtf8(c.input));
        assistant->PB_WEITER();
        EXPECT_EQ(assistant->step(), c.refused ? 1 : 2) << c.input;
        ASSERT_EQ(boxes.boxes().size(), c.refused ? 1 : 0) << c.input;
        if (c.refused) {
            EXPECT_EQ(boxes.boxes().first().caption, QStringLiteral("Neues Projekt"));
            // The message quotes the input trimmed but keeps its own case, for example >HAUSBAU<
            // for the first case.
            EXPECT_EQ(boxes.boxes().first().text,
                      QStringLiteral("Das Projekt >") + QString::fromUtf8(c.input).trimmed()
                          + QStringLiteral("< existiert bereits! Wählen Sie im Menü 'Projekt öffnen' oder geben Sie "
                                           "einen anderen Projektnamen ein!"));
        }
    }
}

// Checks how folder proposals follow what was entered on earlier steps, and that going back shows
// the stored values instead of new proposals.
TEST_F(AssistantTest, ProposalsFollowTheStoredFolderAndBackKeepsIt)
{
    auto assistant = makeAssistant();
    input(*assistant)->setText(QStringLiteral("P"));
    assistant->PB_WEITER();
    assistant->PB_WEITER(); // drawings as proposed
    // Step 3 gets a lower-case folder; step 4's proposal derives from it and comes out as the same
    // path, because there is no upper-case CAD to match.
    input(*assistant)->setText(QStringLiteral("/daten/P/cad"));
    assistant->PB_WEITER();
    EXPECT_EQ(input(*assistant)->text(), QStringLiteral("/daten/P/cad")) << "the marker is compared with its case";
    // Going back to step 3 shows the value stored for it, not a fresh proposal.
    assistant->PB_BACK();
    EXPECT_EQ(input(*assistant)->text(), QStringLiteral("/daten/P/cad"));
    // Traced: /daten/P/CAD2 on step 3 gives /daten/P/SACHDAT on step 4, and that, left as
    // proposed, gives /daten/P/TEXTE on step 5.
    input(*assistant)->setText(QStringLiteral("/daten/P/CAD2"));
    assistant->PB_WEITER();
    EXPECT_EQ(input(*assistant)->text(), QStringLiteral("/daten/P/SACHDAT"));
    assistant->PB_WEITER();
    EXPECT_EQ(input(*assistant)->text(), QStringLiteral("/daten/P/TEXTE"));

    // Two steps back lands on step 3; a new path entered there does not replace step 4, which
    // already holds SACHDAT.
    assistant->PB_BACK();
    assistant->PB_BACK();
    input(*assistant)->setText(QStringLiteral("/daten/P/Bilder"));
    assistant->PB_WEITER();
    EXPECT_EQ(input(*assistant)->text(), QStringLiteral("/daten/P/SACHDAT")) << "a stored folder wins over a proposal";

    // Back to step 1 after step 2 was left: a new name keeps the stored drawing folder.
    assistant->PB_BACK();
    assistant->PB_BACK();
    assistant->PB_BACK();
    // Three backs from step 4 reach step 1, which still shows the first name.
    ASSERT_EQ(assistant->step(), 1);
    EXPECT_EQ(input(*assistant)->text(), QStringLiteral("P"));
    input(*assistant)->setText(QStringLiteral("Q"));
    assistant->PB_WEITER();
    // The drawing folder keeps the path made from the old name P, not one built from Q.
    EXPECT_EQ(input(*assistant)->text(), m_install.root() + QStringLiteral("/P/CAD"));

    // "Suchen...": a chosen folder replaces the input, a cancelled choice leaves it.
    QString answer;
    QStringList titles;
    // Replaces the folder dialog with a lambda that records each title and returns answer; the
    // first call happens before answer is set, which is the cancelled case, and the second returns
    // /gewählt.
    assistant->setFolderChooser([&](QWidget *, const QString &title) {
        titles.append(title);
        return answer;
    });
    assistant->PB_SUCHEN();
    EXPECT_EQ(input(*assistant)->text(), m_install.root() + QStringLiteral("/P/CAD"));
    answer = QStringLiteral("/gewählt");
    assistant->PB_SUCHEN();
    EXPECT_EQ(input(*assistant)->text(), answer);
    // Both calls asked with the same title, so the chooser is shown even when its answer is then
    // dropped.
    EXPECT_EQ(titles, (QStringList{"Bitte Verzeichnis wählen", "Bitte Verzeichnis wählen"}));
}

} // namespace

// Names that P_NAME cannot hold are refused before step 2: one with a character outside
// Windows-1252, and one longer than 200 characters.
TEST_F(AssistantTest, ANameTheTableCannotStoreIsRefusedOnTheFirstStep)
{
    platform::RecordingMessageService boxes;
    auto assistant = makeAssistant();
    // Ł has no Windows-1252 code; 201 copies of x exceed the 200-character field by one.
    const QStringList names{QStringLiteral("Łódź Nord"), QString(201, QLatin1Char('x'))};
    // Both names go through the same assistant; each refusal leaves it on step 1, so the next name
    // can be tried at once.
    for (const QString &name : names) {
        input(*assistant)->setText(name);
        assistant->PB_WEITER();
        EXPECT_EQ(assistant->step(), 1);
    }
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(boxes.boxes().at(0).caption, QStringLiteral("Neues Projekt"));
    EXPECT_EQ(boxes.boxes().at(0).text,
              QStringLiteral("Der Projektname kann so nicht gespeichert werden!\r\n"
                             "Das Zeichen „Ł“ lässt sich im Feld P_NAME in dieser Tabelle nicht speichern (sie ist in Windows-1252 geschrieben)."));
    // The second message is checked only by its ending, which names the 200-character limit.
    EXPECT_TRUE(boxes.boxes().at(1).text.endsWith(QStringLiteral("ist länger als die 200 Zeichen des Feldes P_NAME.")));

    // The ASCII spelling of the same name passes, so the refusal depended only on the character.
    input(*assistant)->setText(QStringLiteral("Lodz Nord"));
    assistant->PB_WEITER();
    EXPECT_EQ(assistant->step(), 2);
}

// Blanks alone name no project: it could be found, opened and deleted nowhere.
TEST_F(AssistantTest, ANameOfBlanksIsRefusedOnTheFirstStep)
{
    platform::RecordingMessageService boxes;
    auto assistant = makeAssistant();
    // Three blanks are not an empty text; the handler is called directly, and the refusal comes
    // from the trimmed name.
    input(*assistant)->setText(QStringLiteral("   "));
    assistant->PB_WEITER();
    EXPECT_EQ(assistant->step(), 1);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().at(0).caption, QStringLiteral("Neues Projekt"));
    EXPECT_EQ(boxes.boxes().at(0).text, QStringLiteral("Bitte geben Sie einen Namen für das Projekt ein!\r\n"
                                                       "Ein Name aus Leerzeichen ergibt kein Projekt."));
}

// A description the table cannot encode makes the finish fail with no record and nothing opened,
// and the same assistant succeeds once the text is corrected.
TEST_F(AssistantTest, AFailedFinishLeavesNoRecordAndSaysWhyInGerman)
{
    platform::RecordingMessageService boxes;
    auto assistant = makeAssistant();
    input(*assistant)->setText(QStringLiteral("Marktplatz"));
    while (assistant->step() < 8)
        assistant->PB_WEITER();
    // ä exists in Windows-1252 while Ω does not, so only Ω is named in the message.
    assistant->findChild<QPlainTextEdit *>("MLE_INFO")->setPlainText(QStringLiteral("Fläche Ω 2"));
    assistant->PB_FERTIG();

    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().first().text, QStringLiteral("Das Projekt konnte nicht angelegt werden!\r\n"
                                                         "Das Zeichen „Ω“ lässt sich im Feld INFO in dieser Tabelle nicht speichern (sie ist in Windows-1252 geschrieben)."));
    // LASTREC also counts records marked deleted, so 0 shows that no appended record was left
    // behind.
    EXPECT_EQ(projects::openProjectTable()->LASTREC(), 0u) << "no record, not even a deleted one";
    EXPECT_TRUE(m_shell.opened.isEmpty());

    // Corrected, the same assistant creates the project.
    assistant->findChild<QPlainTextEdit *>("MLE_INFO")->setPlainText(QStringLiteral("Fläche 2"));
    // A second finish on the same assistant after the failed one; the first attempt must not block
    // it.
    assistant->PB_FERTIG();
    auto table = projects::openProjectTable();
    // Exactly one record, so the failed attempt added nothing.
    EXPECT_EQ(table->LASTREC(), 1u);
    EXPECT_TRUE(projects::seekProject(*table, QStringLiteral("Marktplatz")));
}
