#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace testsupport {

struct RawEntry
{
    QByteArray name;
    QByteArray data;
    bool symlink = false;
};

// An archive written straight with libzip, names taken byte for byte as given (hostile ones
// too). Fails the running test when libzip refuses.
void writeRawZip(const QString &path, const std::vector<RawEntry> &entries);

} // namespace testsupport
