// A second copy of the program as the CAD side reaches it: writes objects into a drawing's
// area table through the project window's requests, as another copy writing at the same time
// would.
//
//   writedbpeer DIR PROJECT DRAWING COUNT
//     DIR is the work directory with the project table; opens the area table of DRAWING in
//     the attribute-data folder of PROJECT, prints "ready" and waits for a line on stdin, then
//     writes the objects with the handles H1 .. H<COUNT> (code "WA1", value the number), a
//     millisecond apart as the CAD side measures each object between its requests, waiting
//     for locks without a bound, and prints "written N", N the requests answered "1". Exit 0
//     on success, 1 with a message.
#include "balance/balancetables.h"
#include "maker/myserver.h"
#include "platform/recordingmessageservice.h"
#include "projects/pm_db.h"
#include "projects/projectrequests.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::cerr << "usage: writedbpeer DIR PROJECT DRAWING COUNT" << std::endl;
        return 1;
    }
    const platform::RecordingMessageService boxes; // a box would otherwise need a display
    maker::setWorkDirectory(QString::fromLocal8Bit(argv[1]));
    projects::PM_DB project;
    if (!projects::seekProject(project, QString::fromLocal8Bit(argv[2]))) {
        std::cerr << "no project " << argv[2] << std::endl;
        return 1;
    }
    projects::ProjectRequests requests(project, {});
    if (requests.OPENDB(QString::fromLocal8Bit(argv[3]), QStringLiteral("FL")) != QLatin1String("1")) {
        std::cerr << "the area table cannot be opened" << std::endl;
        return 1;
    }
    // No bound is set on this thread's lock waits (the application object sets the program's),
    // so the requests wait for the append lock for as long as the other copy holds it, and a
    // refusal can only be one no wait ends (a record lock another copy keeps): how long a
    // request may wait under load is not what the copies are run for.
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    const int count = std::stoi(argv[4]);
    int written = 0;
    for (int n = 1; n <= count; ++n) {
        projects::BalanceRecord record;
        record.code = QStringLiteral("WA1");
        record.value = n;
        record.handle = QStringLiteral("H%1").arg(n);
        written += requests.WRITEDB(record) == QLatin1String("1");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::cout << "written " << written << std::endl;
    return 0;
}
