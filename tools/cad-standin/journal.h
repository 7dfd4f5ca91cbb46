#pragma once

#include "platform/automation/value.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace cadstandin {

// The record of everything a client did to the stand-in, one JSON object per line, written
// and flushed at once so that a test can read it while the stand-in runs:
//   {"seq":1,"object":"Document","op":"call","member":"SendCommand","args":["(F:NEU) "],
//    "inputs":[{"text":"(F:NEU)","strings":[]}]}
// "op" is "call", "get" or "set"; arguments and values keep their exact text. A command line
// (SendCommand, DDE Execute) also lists the inputs the command line read from it (see
// lispreader.h). A call that the stand-in failed on purpose carries "failed":true. Without a
// file nothing is written.
class Journal
{
public:
    explicit Journal(const QString &file);

    void record(const QString &object, const QString &op, const QString &member,
                const platform::automation::Arguments &args, bool failed = false,
                const QJsonArray &inputs = {});

private:
    QFile m_file;
    qint64 m_sequence = 0;
};

QJsonValue toJson(const platform::automation::Value &value);

} // namespace cadstandin
