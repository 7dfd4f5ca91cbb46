#include "app/commands/framecommands.h"
#include "projects/topobase.h"

#include "acad/standinfixture.h"

#include <QJsonArray>

#include <algorithm>

#include <gtest/gtest.h>

using namespace app::commands;
using namespace projects;
using platform::MessageResult;

namespace {

class PrototypeDrawing : public StandinTest
{
protected:
    // Attaches before opening, because the Open call goes through m_cad's application; the options
    // are handed to attach.
    void attachWithPrototype(const QStringList &options = {})
    {
        attach(options);
        // The prototype is a drawing with a file, so that it can be saved.
        const QString prototype = m_installation.writeFile("USR/prototyp.dwg", "AC1015");
        m_cad->application()->get("Documents").object()->invoke("Open", {prototype});
    }

    QString gfk() const { return m_installation.folder("GFK"); }
};

TEST_F(PrototypeDrawing, InsertsEveryDrawingOfTheGfkFolderInListingOrderThenSaves)
{
    // Listing order ignores case, so baum.DWG comes before Strasse.dwg; the .txt file is skipped
    // and the .DWG extension matches in either case.
    m_installation.writeFile("GFK/Strasse.dwg", "AC1015");
    m_installation.writeFile("GFK/baum.DWG", "AC1015");
    m_installation.writeFile("GFK/Zeichen.dwg", "AC1015");
    m_installation.writeFile("GFK/notiz.txt", "x");
    attachWithPrototype();
    m_messages.script({MessageResult::Ok});

    // The command returns false even though every drawing is inserted and saved; it returns false
    // in each test of this file.
    EXPECT_FALSE(CREATETBPROTOTYP(gfk()));

    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "TB-Brelvane Prototyp-Zeichnung erstellen");
    EXPECT_EQ(m_messages.boxes()[0].text, "Diese Funktion öffnet\r\nsämtliche Zeichnungen aus dem Verzeichnis " + gfk()
                                              + "/\r\nund fügt diese als Block in die aktuelle Zeichnungsdatenbank ein!");
    // Each insert places the block at the origin with scale 1, 1 and rotation 0, then answers six
    // further prompts with empty strings.
    EXPECT_EQ(m_cad->commandLines(),
              (QStringList{"(Command \"_insert\" \"baum.DWG\" \"0,0,0\" 1 1 0 \"\" \"\" \"\" \"\" \"\" \"\") ",
                           "(Command \"_insert\" \"Strasse.dwg\" \"0,0,0\" 1 1 0 \"\" \"\" \"\" \"\" \"\" \"\") ",
                           "(Command \"_insert\" \"Zeichen.dwg\" \"0,0,0\" 1 1 0 \"\" \"\" \"\" \"\" \"\" \"\") "}));
    EXPECT_EQ(m_cad->calls("Save").size(), 1);
}

TEST_F(PrototypeDrawing, HostileDrawingNamesStayInsideTheirLispString)
{
    // Names holding quotes, backslashes, a line break and a tab, each of which would end or split
    // the LISP string if written as it stands.
    const QStringList names{"x\") (command \"shell\" \"touch PWN\") (princ \"y.DWG",
                            "a\\\" (princ) \\b.dwg", "Zeile\n(command \"_quit\")\r\n.dwg", "Tab\t(\"_erase\" \"_all\").DWG"};
    for (const QString &name : names)
        m_installation.writeFile("GFK/" + name, "AC1015");
    attachWithPrototype();
    m_messages.script({MessageResult::Ok});

    EXPECT_FALSE(CREATETBPROTOTYP(gfk()));

    const QList<QJsonObject> sent = m_cad->calls("SendCommand");
    ASSERT_EQ(sent.size(), names.size());
    QStringList inserted;
    for (const QJsonObject &entry : sent) {
        // The command line reads each text as one complete LISP expression whose strings are
        // the command, the name, the point and the six empty answers.
        const QJsonArray inputs = entry.value("inputs").toArray();
        ASSERT_EQ(inputs.size(), 1) << argsOf(entry).value(0).toStdString();
        const QJsonObject input = inputs.first().toObject();
        EXPECT_TRUE(input.value("complete").toBool(true));
        const QJsonArray strings = input.value("strings").toArray();
        ASSERT_EQ(strings.size(), 9);
        EXPECT_EQ(strings.at(0).toString(), "_insert");
        EXPECT_EQ(strings.at(2).toString(), "0,0,0");
        for (int i = 3; i < 9; ++i)
            EXPECT_EQ(strings.at(i).toString(), "");
        inserted << strings.at(1).toString();
    }
    // The order of the sent commands is not checked here, so both lists are sorted before
    // comparing.
    QStringList expected = names;
    std::sort(expected.begin(), expected.end());
    std::sort(inserted.begin(), inserted.end());
    EXPECT_EQ(inserted, expected);
    EXPECT_EQ(m_cad->calls("Save").size(), 1);
}

TEST_F(PrototypeDrawing, CancelledSendsNothingAndSavesNothing)
{
    m_installation.writeFile("GFK/baum.dwg", "AC1015");
    attachWithPrototype();
    // Answering Cancel to the question ends the command before any drawing is inserted.
    m_messages.script({MessageResult::Cancel});
    EXPECT_FALSE(CREATETBPROTOTYP(gfk()));
    EXPECT_TRUE(m_cad->commandLines().isEmpty());
    EXPECT_TRUE(m_cad->calls("Save").isEmpty());
}

TEST_F(PrototypeDrawing, AFailedInsertEndsTheRequestWithoutSaving)
{
    m_installation.writeFile("GFK/a.dwg", "AC1015");
    m_installation.writeFile("GFK/b.dwg", "AC1015");
    attachWithPrototype({"--fail", "SendCommand"});
    m_messages.script({MessageResult::Ok});
    EXPECT_FALSE(CREATETBPROTOTYP(gfk()));
    EXPECT_EQ(m_cad->calls("SendCommand").size(), 1);
    EXPECT_TRUE(m_cad->calls("Save").isEmpty());
    // The question, then the warning that names the drawing whose insert failed.
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(m_messages.boxes()[1].icon, platform::MessageIcon::Warning);
    EXPECT_TRUE(m_messages.boxes()[1].text.contains(QStringLiteral("a.dwg"), Qt::CaseInsensitive))
        << m_messages.boxes()[1].text.toStdString();
}

TEST_F(PrototypeDrawing, TopobaseWithoutTheBridgeAsksThePasswordThenSaysItIsNotInstalled)
{
    int asked = 0;
    // A password of only blanks ends WRITE2TB without any message box.
    WRITE2TB(nullptr, nullptr, m_installation.dbk(), [&] { ++asked; return QStringLiteral("   "); });
    EXPECT_TRUE(m_messages.boxes().isEmpty());
    // A real password goes on; after this call and TBDWT there are exactly two boxes, and the
    // first says the bridge is not installed.
    WRITE2TB(nullptr, nullptr, m_installation.dbk(), [&] { ++asked; return QStringLiteral("geheim"); });
    TBDWT(nullptr, gfk());
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(m_messages.boxes()[0].text, "Die Topobase-Anbindung ist nicht installiert!");
}

} // namespace

namespace {

TEST_F(PrototypeDrawing, PointImportThatCannotBeReachedIsReported)
{
    // Without a reachable point-import program, the command shows one warning box.
    PUNKTIMPORT();
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Punkte importieren");
    EXPECT_EQ(m_messages.boxes()[0].text, "Ich konnte das Programm für den Punktimport nicht starten!");
    EXPECT_EQ(m_messages.boxes()[0].icon, platform::MessageIcon::Warning);
}

} // namespace
