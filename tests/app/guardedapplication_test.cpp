// Exceptions that leave an event handler of any window reach the program-wide error handler.
// This test program's application is the program's own, so it has an executable of its own.

#include "app/guardedapplication.h"

#include "platform/recordingmessageservice.h"
#include "platform/ui/dwgpreviewcontrol.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

void ensureGuardedApplication()
{
    static int argc = 1;
    static char name[] = "guardedapplication_tests";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance())
        new app::GuardedApplication(argc, argv);   // lives until the process ends
}

QStringList boxTexts(const platform::RecordingMessageService &messages)
{
    QStringList texts;
    for (const platform::MessageBoxRequest &box : messages.boxes())
        texts << box.caption + "|" + box.text;
    return texts;
}

TEST(GuardedApplication, AnExceptionLeavingAButtonsSlotOrATimerGoesToTheProgramWideHandler)
{
    ensureGuardedApplication();
    platform::RecordingMessageService messages;
    QPushButton button(QStringLiteral("Los"));
    QObject::connect(&button, &QPushButton::clicked, [] { throw std::runtime_error("Die Tabelle fehlt"); });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);

    QTimer::singleShot(0, [] { throw platform::PreviewError("kein Bild"); });
    QTest::qWait(50);

    EXPECT_EQ(boxTexts(messages), QStringList({"Brelvane Morvellian 5|Die Tabelle fehlt",
                                               "Systemmeldung|Ungültiges Dateiformat\r\n"
                                               "Ich kann die Voransicht nicht anzeigen!"}));
    // The program goes on handling events.
    QPushButton other(QStringLiteral("Weiter"));
    bool clicked = false;
    QObject::connect(&other, &QPushButton::clicked, [&] { clicked = true; });
    other.show();
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_TRUE(clicked);
}

} // namespace
