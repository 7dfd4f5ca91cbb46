#include "platform/ui/qtmessageservice.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Shows the request and, once the box is up, hands it to the action that closes it. A box
// the action fails to close is closed after a while, so a broken test fails instead of
// hanging.
MessageResult showAndAct(const MessageBoxRequest &request, std::function<void(QMessageBox *)> act)
{
    QTimer::singleShot(0, [act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(box);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the box was not closed";
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    guard.start(5000);
    return QtMessageService().showMessage(request);
}

} // namespace

TEST(QtMessageService, ShowsPlainTextWithLineBreaksAndAnswersTheDefaultButtonOnEnter)
{
    testsupport::ensureWidgetApplication();
    QWidget owner;
    QString shownText, title;
    Qt::TextFormat format = Qt::RichText;
    QWidget *parent = nullptr;
    QStringList buttons;
    const MessageResult result = showAndAct(
        {"Programmende", "Soll ich <b>AutoCAD</b>\r\nbeenden?\rJa", MessageIcon::Question, MessageButtons::YesNo, 2, &owner},
        [&](QMessageBox *box) {
            shownText = box->text();
            format = box->textFormat();
            title = box->windowTitle();
            parent = box->parentWidget();
            for (QAbstractButton *button : box->buttons())
                buttons.append(button->text());
            QTest::keyClick(box, Qt::Key_Return);
        });
    EXPECT_EQ(result, MessageResult::No);
    EXPECT_EQ(shownText, "Soll ich <b>AutoCAD</b>\nbeenden?\nJa");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(title, "Programmende");
    EXPECT_EQ(parent, &owner);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"&Ja", "&Nein"}));
}

// A window destroyed while its box is open (the CAD side replaces a balance window) takes the
// box with it; the caller gets what Escape would have answered, never a confirmation.
TEST(QtMessageService, ABoxGoesWithItsOwnerAndAnswersAsEscapeWould)
{
    testsupport::ensureWidgetApplication();
    auto *owner = new QWidget;
    QPointer<QMessageBox> shown;
    const MessageResult result = showAndAct(
        {"Projekt löschen", "Wirklich löschen?", MessageIcon::Warning, MessageButtons::YesNo, 1, owner},
        [&](QMessageBox *box) {
            shown = box;
            EXPECT_EQ(box->parentWidget(), owner);
            delete owner;
        });
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(result, MessageResult::No);
}

TEST(QtMessageService, AnswersTheButtonClicked)
{
    testsupport::ensureWidgetApplication();
    const MessageResult result = showAndAct(
        {"Fehler", "x", MessageIcon::Error, MessageButtons::AbortRetryIgnore, 1, nullptr}, [](QMessageBox *box) {
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == "&Ignorieren")
                    button->click();
            }
        });
    EXPECT_EQ(result, MessageResult::Ignore);
}

// A window that cannot save while closing: its box offers to close without saving, and Escape
// keeps the window (Cancel).
TEST(QtMessageService, TheClosingBoxOffersToCloseWithoutSavingAndEscapeStays)
{
    testsupport::ensureWidgetApplication();
    const MessageBoxRequest request{"Änderungen speichern", "x", MessageIcon::Warning,
                                    MessageButtons::RetryCloseUnsavedCancel, 1, nullptr};
    QStringList buttons;
    EXPECT_EQ(showAndAct(request,
                         [&](QMessageBox *box) {
                             for (QAbstractButton *button : box->buttons())
                                 buttons.append(button->text());
                             for (QAbstractButton *button : box->buttons()) {
                                 if (button->text() == "Ohne Speichern &schließen")
                                     button->click();
                             }
                         }),
              MessageResult::CloseUnsaved);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"&Wiederholen", "Abbrechen", "Ohne Speichern &schließen"}));
    EXPECT_EQ(showAndAct(request, [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }),
              MessageResult::Cancel);
}

// The exit question waits while the CAD side opens windows; without a window manager the
// window shown or raised last lies on top. A probe on an X server of its own (Xvfb) looks at
// the stacking through a connection of its own; a plain box, covered there, shows that the
// probe sees it.
TEST(QtMessageService, ABoxKeptAboveStaysOverWindowsShownOrRaisedWhileItWaits)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "no X server can be started here: xvfb-run (package xvfb) is missing";
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    probe.setProcessEnvironment(environment);
    probe.start("xvfb-run", {"-a", "-s", "-screen 0 1280x800x24", BOX_STACKING_PROBE});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(probe.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    if (errors.contains("Xvfb failed to start"))
        GTEST_SKIP() << "no X server can be started here: " << errors.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
    EXPECT_EQ(output.toStdString(), "kept above: on top\nplain: covered\n");
}
