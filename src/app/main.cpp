#include "app/mor2000.h"

#include "platform/ui/qtmessageservice.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

// The program registers its automation server and handles the registration switches; until the
// shell window exists it then only says so.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    platform::QtMessageService messages;
    platform::installMessageService(&messages);

    app::MOR2000::Setup setup;
    setup.arguments = application.arguments().mid(1);
    setup.programPath = QCoreApplication::applicationFilePath();
    setup.workDirectory = QDir::currentPath();   // the work directory is the folder the program starts in
    app::MOR2000 mor2000(std::move(setup));
    if (mor2000.REGISTRATIONEXIT())
        return 0;

    QMessageBox::information(nullptr, QStringLiteral("Brelvane Morvellian 5"),
                             QStringLiteral("Das Programmfenster ist noch nicht gebaut."));
    return 0;
}
