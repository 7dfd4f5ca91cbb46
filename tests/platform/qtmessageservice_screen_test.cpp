// A box whose text is longer than the screen (a report that lists thousands of items) on a
// planner's screen of 1,280 x 800 pixels: the box fits the screen, the text scrolls in a
// field of its own and the button stays on the screen. Its own program: the offscreen
// platform's screen is set to that size before the application starts.

#include "platform/ui/qtmessageservice.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Qt's offscreen platform takes its screen from the JSON file named in QT_QPA_PLATFORM when the
// application is created. So this must run before any QApplication exists, and the assertion below
// stops the test when one already does.
void startOnAScreenOf1280By800()
{
    // Static, so the folder and its config file are not removed when this function returns.
    static QTemporaryDir folder;
    const QString config = folder.path() + "/screen.json";
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [{"name": "planer", "x": 0, "y": 0, "width": 1280, "height": 800,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    ASSERT_FALSE(qApp) << "the screen is set before the application starts";
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    testsupport::ensureWidgetApplication();
    // Confirms that the configured 1280 x 800 screen is the one in use.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 800));
}

} // namespace

TEST(QtMessageServiceOnTheScreen, AReportLongerThanTheScreenScrollsInABoxThatFitsIt)
{
    // An ASSERT that fails inside the helper only returns from the helper; this check stops the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(startOnAScreenOf1280By800());
    QString report = "Einige Objekte der neuen Programmversion habe ich nicht übernommen:\r\n";
    // 5000 lines of over a hundred characters each make a text far taller than 800 pixels.
    for (int i = 1; i <= 5000; ++i)
        report += QString("\r\nStandard (BRNT0001): Das Objekt %1 der neuen Programmversion wurde nicht übernommen: das "
                          "Profil hat schon ein eigenes Objekt mit dieser Schlüsselnummer.")
                      .arg(100000 + i);
    // scrolls says whether the box is expected to move the text into a separate field named
    // messageText.
    const struct
    {
        const char *name;
        QString text;
        bool scrolls;
    } cases[] = {{"report", report, true}, {"short", "Ich konnte die Datei BRNT nicht öffnen!", false}};
    // availableGeometry leaves out screen areas the platform reserves, so the box must fit the
    // area windows may use.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool checked = false;
        // A zero-delay timer fires once the modal box's event loop is running, so these checks see
        // the shown box. The click at the end closes the box and lets showMessage return.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Processes pending events so that layout and geometry have settled before sizes are
            // read.
            QCoreApplication::processEvents();
            EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->frameGeometry().width() << " x "
                                                                 << box->frameGeometry().height();
            auto *ok = qobject_cast<QPushButton *>(box->buttons().value(0));
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(ok->isVisible());
            EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
            auto *field = box->findChild<QPlainTextEdit *>("messageText");
            EXPECT_EQ(field != nullptr, c.scrolls);
            if (field) {
                EXPECT_TRUE(field->isVisible());
                EXPECT_TRUE(field->isReadOnly());
                // The field is compared with messageBoxText of the request, while the short text
                // below must appear in the box exactly as given.
                EXPECT_EQ(field->toPlainText(), messageBoxText(c.text));
                EXPECT_TRUE(field->verticalScrollBar()->isVisible());
                EXPECT_GT(field->verticalScrollBar()->maximum(), 0);
                // When the field carries the text, the standard message label stays hidden.
                EXPECT_FALSE(box->findChild<QLabel *>("qt_msgbox_label")->isVisible());
            } else {
                EXPECT_EQ(box->text(), c.text);
            }
            // Set only when every check above ran, so an ASSERT that returns early leaves it
            // false.
            checked = true;
            ok->click();
        });
        EXPECT_EQ(QtMessageService().showMessage({"Objektprofile aktualisieren", c.text, MessageIcon::Warning, MessageButtons::Ok, 1, nullptr}),
                  MessageResult::Ok);
        EXPECT_TRUE(checked);
    }
}
