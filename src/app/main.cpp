#include <QApplication>
#include <QMessageBox>

// Until the shell window exists the program only says so.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QStringLiteral("Brelvane Morvellian 5"),
                             QStringLiteral("Das Programmfenster ist noch nicht gebaut."));
    return 0;
}
