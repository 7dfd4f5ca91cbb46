// A second program instance for the history tests: brings the drawing history of project 1
// up to date in the work directory DIR, as a drawings page does when it is shown, once a
// round, for the drawings Plan1.dwg ... Plan10.dwg, which carry a new date each round (the
// drawings were saved again the next day). One instance goes through them forward, the
// other backward, so the two meet on one drawing each round.
//
//   historypeer DIR ROUNDS forward|backward
//
// Before each round it waits for a line on stdin, so the test can start the rounds of two
// instances at the same moment; after each it prints the number of records it added. Exit 0
// on success, 1 with a message.
#include "projects/dbzeichn.h"
#include "xbase/file.h"

#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: historypeer DIR ROUNDS forward|backward" << std::endl;
        return 1;
    }
    maker::setWorkDirectory(QString::fromLocal8Bit(argv[1]));
    // Another copy of the program: its waits are bounded as on the program's windows' thread.
    xbase::setThreadLockWait(std::chrono::milliseconds(maker::windowLockWaitMs));
    projects::dbZeichn history;
    if (!history.USED()) {
        std::cerr << history.STATUS().toStdString() << std::endl;
        return 1;
    }
    for (int round = 1, rounds = std::stoi(argv[2]); round <= rounds; ++round) {
        QList<maker::MyDirEntry> files;
        for (int n = 1; n <= 10; ++n) {
            maker::MyDirEntry entry;
            entry.name = QStringLiteral("Plan%1.dwg").arg(n);
            entry.date = QDate(2002, 1, 1).addDays(round);
            entry.time = QStringLiteral("10:00:00");
            if (std::string(argv[3]) == "backward")
                files.prepend(entry);
            else
                files.append(entry);
        }
        std::string line;
        std::getline(std::cin, line);
        std::cout << projects::recordDrawingFiles(history, 1, files) << std::endl;
    }
    return history.CLOSE() ? 0 : 1;
}
