// Another program on the same table: locks one record of a table (RECNO 0: the whole file),
// says "locked" and holds the lock until its input ends.
#include "maker/myserver.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: lockholder TABLE RECNO\n");
        return 2;
    }
    maker::MYSERVER server(QString::fromLocal8Bit(argv[1]));
    const auto recno = static_cast<quint32>(std::stoul(argv[2]));
    if (recno == 0 ? !server.FLOCK() : !server.GOTO(recno) || !server.RLOCK()) {
        std::fprintf(stderr, "lockholder: %s\n", qPrintable(server.STATUS()));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
