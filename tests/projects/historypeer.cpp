// A second program instance for the history tests: brings the drawing history of project 1
// up to date for COUNT drawings (Plan1.dwg ... PlanCOUNT.dwg, all of one day) in the work
// directory DIR, as a drawings page does when it is painted.
//
//   historypeer DIR COUNT
//
// Prints "ready" and waits for a line on stdin first, so the test can start two at the same
// moment; then prints the number of records it added. Exit 0 on success, 1 with a message.
#include "projects/dbzeichn.h"

#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: historypeer DIR COUNT" << std::endl;
        return 1;
    }
    maker::setWorkDirectory(QString::fromLocal8Bit(argv[1]));
    QList<maker::MyDirEntry> files;
    for (int n = 1, count = std::stoi(argv[2]); n <= count; ++n) {
        maker::MyDirEntry entry;
        entry.name = QStringLiteral("Plan%1.dwg").arg(n);
        entry.date = QDate(2002, 3, 12);
        entry.time = QStringLiteral("10:00:00");
        files.append(entry);
    }
    projects::dbZeichn history;
    if (!history.USED()) {
        std::cerr << history.STATUS().toStdString() << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    std::cout << projects::recordDrawingFiles(history, 1, files) << std::endl;
    return history.CLOSE() ? 0 : 1;
}
