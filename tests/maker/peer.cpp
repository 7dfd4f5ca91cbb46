// A second program for the sharing tests: works on the tables of a work directory as
// another instance of the program would, and reports on stdout.
//
//   peer DIR append TABLE PREFIX COUNT   append COUNT records (KEY = PREFIX + number)
//   peer DIR appendforever TABLE PREFIX  append until killed; "committed N" after each
//   peer DIR appendsplit TABLE PREFIX    as appendforever, but the program kills itself in
//                                        the middle of the first index page split after
//                                        record 300, after the first of its page writes
//   peer DIR appendeach TABLE PREFIX     until killed: open the table (as soon as it can be
//                                        opened), append one record, close it, pause 2 ms;
//                                        "committed N" after each close
//   peer DIR appendfailing TABLE         until killed: append a record whose index write
//                                        fails (a file size limit), taken back; then change
//                                        record 1 with the limit lifted (the index is
//                                        rebuilt); "failed N" after each failed append
//   peer DIR hold TABLE shared|exclusive open, print "open", wait for a line on stdin
//   peer DIR newid KEY COUNT             COUNT numbers of the counter KEY, one a line
//   peer DIR changefailing TABLE RECNO KEY LENGTH
//                                        change record RECNO: KEY and a memo NOTE of LENGTH
//                                        characters; once its memo and record are written,
//                                        print "written" and wait for a line on stdin, then
//                                        the disk runs full (a file size limit) so that its
//                                        index write fails and the change is taken back;
//                                        print "failed" and wait for a line before it ends
//   peer DIR put TABLE RECNO FIELD TEXT [FIELD TEXT ...]
//                                        write each TEXT into its FIELD of record RECNO
//   peer DIR delete TABLE RECNO          delete record RECNO
//   peer DIR appendheld TABLE FIELD TEXT under the table's append lock: append a record with
//                                        TEXT in FIELD, print "appending" and wait for a line
//                                        on stdin before it is written and the lock let go
//
// Commands that work in a loop print "ready" and wait for a line on stdin first, so the
// test can start two of them at the same moment. Exit 0 on success, 1 with a message.
#include "maker/dbautoinc.h"
#include "maker/myserver.h"
#include "xbase/cdx.h"
#include "xbase/filesizelimit.h"

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

using namespace maker;

namespace {

int failed(const QString &what)
{
    std::cerr << what.toStdString() << std::endl;
    return 1;
}

void waitForLine()
{
    std::string line;
    std::getline(std::cin, line);
}

void waitForGo()
{
    std::cout << "ready" << std::endl;
    waitForLine();
}

// Whether the table `file` holds record `recno` with its first field beginning with `text`
// (false for another file).
bool recordBegins(const std::filesystem::path &file, unsigned long recno, const std::string &text)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char header[12] = {};
    if (file.extension() != ".DBF" || !in.read(reinterpret_cast<char *>(header), sizeof header))
        return false;
    const unsigned long headerLength = header[8] | header[9] << 8;
    const unsigned long recordLength = header[10] | header[11] << 8;
    std::string field(text.size(), '\0');
    in.seekg(std::streamoff(headerLength + (recno - 1) * recordLength + 1));
    return in.read(field.data(), std::streamsize(field.size())) && field == text;
}

bool appendOne(MYSERVER &server, const QString &prefix, long n)
{
    return server.APPEND() && server.FIELDPUT("KEY", QStringLiteral("%1%2").arg(prefix).arg(n, 6, 10, QLatin1Char('0')))
        && server.FIELDPUT("N", double(n)) && server.COMMIT();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return failed("usage: peer DIR COMMAND ARGS...");
    setWorkDirectory(QString::fromLocal8Bit(argv[1]));
    const std::string command = argv[2];
    const QString table = QString::fromLocal8Bit(argv[3]);

    if (command == "append" && argc == 6) {
        MYSERVER server(table);
        if (!server.USED())
            return failed(server.STATUS());
        const QString prefix = QString::fromLocal8Bit(argv[4]);
        const long count = std::stol(argv[5]);
        waitForGo();
        for (long n = 1; n <= count; ++n)
            if (!appendOne(server, prefix, n))
                return failed(server.STATUS());
        return server.CLOSE() ? 0 : failed(server.STATUS());
    }
    if ((command == "appendforever" || command == "appendsplit") && argc == 5) {
        MYSERVER server(table);
        if (!server.USED())
            return failed(server.STATUS());
        const QString prefix = QString::fromLocal8Bit(argv[4]);
        waitForGo();
        long n = 1;
        if (command == "appendsplit")
            xbase::setPageWriteObserver([&n](std::size_t written, std::size_t total) {
                if (n > 300 && total >= 3 && written == 1)
                    std::raise(SIGKILL);
            });
        for (;; ++n) {
            if (!appendOne(server, prefix, n))
                return failed(server.STATUS());
            std::cout << "committed " << n << std::endl;
        }
    }
    if (command == "appendeach" && argc == 5) {
        const QString prefix = QString::fromLocal8Bit(argv[4]);
        waitForGo();
        for (long n = 1;; ++n) {
            for (;;) {
                MYSERVER server(table);
                if (server.USED()) {
                    if (!appendOne(server, prefix, n) || !server.CLOSE())
                        return failed(server.STATUS());
                    break;
                }
            }
            std::cout << "committed " << n << std::endl;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (command == "appendfailing" && argc == 4) {
        MYSERVER server(table);
        if (!server.USED())
            return failed(server.STATUS());
        waitForGo();
        for (long n = 1;; ++n) {
            if (!server.GOTO(1) || !server.FIELDPUT("N", double(n % 1000)) || !server.SAVERECORD())
                return failed(server.STATUS());
            if (!server.APPEND() || !server.FIELDPUT("KEY", QStringLiteral("F%1").arg(n)))
                return failed(server.STATUS());
            bool written = false;
            {
                const xbasetest::FileSizeLimit full(1024); // the table fits, the index does not
                written = server.SAVERECORD();
            }
            if (written)
                return failed(QStringLiteral("an append went through the file size limit"));
            server.REFRESH();
            std::cout << "failed " << n << std::endl;
        }
    }
    if (command == "hold" && argc == 5) {
        MYSERVER server(table, std::string(argv[4]) == "shared");
        if (!server.USED())
            return failed(server.STATUS());
        std::cout << "open" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    if (command == "newid" && argc == 5) {
        dbAutoInc counter;
        if (!counter.USED())
            return failed(counter.STATUS());
        const long count = std::stol(argv[4]);
        waitForGo();
        for (long n = 0; n < count; ++n) {
            const qint64 id = counter.NEWID(table);
            if (id < 0)
                return failed(counter.STATUS());
            std::cout << id << '\n';
        }
        std::cout.flush();
        return counter.CLOSE() ? 0 : failed(counter.STATUS());
    }
    if (command == "changefailing" && argc == 7) {
        MYSERVER server(table);
        if (!server.USED() || !server.GOTO(static_cast<quint32>(std::stoul(argv[4])))
            || !server.FIELDPUT("KEY", QString::fromLocal8Bit(argv[5]))
            || !server.FIELDPUT("NOTE", QString(std::stoi(argv[6]), QLatin1Char('B'))))
            return failed(server.STATUS());
        // The index pages lie past the limit, the table's records and the memo file's header do not.
        std::optional<xbasetest::FileSizeLimit> diskFull;
        const std::string key = argv[5];
        xbase::setFileWriteObserver([&](const std::filesystem::path &file) {
            if (diskFull || !recordBegins(file, std::stoul(argv[4]), key))
                return;
            std::cout << "written" << std::endl;
            waitForLine();
            diskFull.emplace(1024);
        });
        const bool saved = server.SAVERECORD();
        xbase::setFileWriteObserver(nullptr);
        diskFull.reset();
        if (saved)
            return failed(QStringLiteral("the change went through the file size limit"));
        std::cout << "failed" << std::endl;
        waitForLine();
        server.REFRESH();
        return server.CLOSE() ? 0 : failed(server.STATUS());
    }
    if ((command == "put" && argc >= 7 && argc % 2 == 1) || (command == "delete" && argc == 5)) {
        MYSERVER server(table);
        if (!server.USED() || !server.GOTO(static_cast<quint32>(std::stoul(argv[4]))))
            return failed(server.STATUS());
        bool done = command == "put" || server.DELETERECORD();
        for (int i = 5; done && i + 1 < argc; i += 2)
            done = server.FIELDPUT(QString::fromLocal8Bit(argv[i]), QString::fromLocal8Bit(argv[i + 1]));
        done = done && server.COMMIT();
        return done && server.CLOSE() ? 0 : failed(server.STATUS());
    }
    if (command == "appendheld" && argc == 6) {
        MYSERVER server(table);
        const bool appended = server.USED() && server.underAppendLock([&] {
            if (!server.APPEND() || !server.FIELDPUT(QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5])))
                return false;
            std::cout << "appending" << std::endl;
            waitForLine();
            return server.COMMIT();
        });
        return appended && server.CLOSE() ? 0 : failed(server.STATUS());
    }
    return failed("unknown command");
}
