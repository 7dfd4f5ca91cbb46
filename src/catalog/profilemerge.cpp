/*
 * Merges one catalogue table into another. The fields both tables share are checked once and
 * mapped to position pairs. The source is then walked in order: each object is matched by CODE_NR
 * and appended when the target lacks it, or overwritten when takeUserChanges is on and the
 * source's USERMOD is set. Any failure ends the walk at once with error set. The counts reached so
 * far stay in the outcome, and done stays false.
 */
#include "catalog/profilemerge.h"

#include "catalog/objectprofiles.h"
#include "platform/pathresolver.h"

#include <QFileInfo>

#include <memory>

namespace catalog {

namespace {

const QString CODE_NR = QStringLiteral("CODE_NR");

// The positions (source, target) of the common fields in the target's order; the first
// field that cannot be copied is named in `problem`.
QList<std::pair<int, int>> commonFields(maker::MYSERVER &source, maker::MYSERVER &target, QString *problem)
{
    QList<std::pair<int, int>> common;
    const maker::Structure from = source.DBSTRUCT();
    const maker::Structure to = target.DBSTRUCT();
    for (int t = 0; t < to.size(); ++t) {
        const int s = source.FIELDPOS(to.at(t).name);
        // FIELDPOS answers 1-based positions and 0 for a missing field, so a target field the
        // source lacks is simply not copied.
        if (s == 0)
            continue;
        const maker::StructureRow &a = from.at(s - 1);
        const maker::StructureRow &b = to.at(t);
        // Widening passes, narrowing does not: source N 8,2 into target N 10,3 is accepted, but C
        // 10 into C 8 is refused. The answer is then empty, and the caller must check problem,
        // since having no common fields also gives an empty list.
        if (a.type != b.type || a.length > b.length || a.decimals > b.decimals) {
            *problem = QStringLiteral("Das Feld ") + b.name + QStringLiteral(" ist im Zielprofil ") + b.type
                       + QString::number(b.length) + u',' + QString::number(b.decimals)
                       + QStringLiteral(", im Quellprofil ") + a.type + QString::number(a.length) + u','
                       + QString::number(a.decimals) + QStringLiteral(".");
            return {};
        }
        common.append({s, t + 1});
    }
    return common;
}

} // namespace

MergeOutcome mergeProfiles(const QString &sourceDatei, const QString &targetDatei, bool takeUserChanges,
                           const std::function<void(int percent)> &progress)
{
    MergeOutcome outcome;
    maker::MYSERVER source(sourceDatei.trimmed(), true, true);
    if (!source.USED()) {
        outcome.error = QStringLiteral("Ich konnte die Datei ") + sourceDatei + QStringLiteral(" nicht öffnen!\r\n")
                        + source.STATUS();
        return outcome;
    }
    // The target must exist: the catalogue table class would create a missing one. It is
    // held exclusively, so no other program edits objects while they are overwritten.
    if (!QFileInfo::exists(platform::resolvePath(profileFile(targetDatei, QStringLiteral(".DBF"))))) {
        outcome.error = QStringLiteral("Ich konnte die Datei ") + targetDatei + QStringLiteral(" nicht öffnen!");
        return outcome;
    }
    auto opened = std::make_unique<maker::dbFestsetz>(targetDatei.trimmed(), false);
    if (!opened->USED()) {
        outcome.error = QStringLiteral("Die Tabelle des Zielprofils ist geöffnet (an einem anderen Arbeitsplatz, in "
                                       "einem anderen Programm oder in diesem). Ich habe nichts abgeglichen.\r\n")
                        + opened->STATUS();
        return outcome;
    }
    maker::dbFestsetz &target = *opened;
    QString problem;
    const QList<std::pair<int, int>> common = commonFields(source, target, &problem);
    if (!problem.isEmpty()) {
        outcome.error = QStringLiteral("Die Profile können nicht abgeglichen werden.\r\n") + problem;
        return outcome;
    }
    // Taken before the walk, so the percentage is measured against the record count at the start.
    const quint32 total = source.RECCOUNT();
    quint32 done = 0;
    for (source.GOTOP(); !source.ISEOF(); source.SKIP()) {
        const QString code = source.FIELDGETTRIM(CODE_NR).trimmed();
        // An empty code is a code too: it finds the target's record without one, so such a
        // record is not appended again by every merge.
        bool found = target.SEEK(code.toUpper(), true)
                     && target.FIELDGETTRIM(CODE_NR).trimmed().toUpper() == code.toUpper();
        bool copy = !found;
        // A found object is otherwise left untouched, but it still counts towards progress.
        if (found && takeUserChanges && source.FIELDGET(QStringLiteral("USERMOD")).toBool()) {
            if (!target.RLOCK()) {
                outcome.error = QStringLiteral("Die Festsetzung ") + code
                                + QStringLiteral(" wird an einem anderen Arbeitsplatz bearbeitet. Ich habe den "
                                                 "Abgleich dort beendet.");
                return outcome;
            }
            copy = true;
        } else if (!found && !target.APPEND(false)) {
            outcome.error = target.STATUS();
            return outcome;
        }
        if (copy) {
            bool written = true;
            // After the first failing FIELDPUT the rest are skipped and COMMIT is not tried.
            for (const auto &[from, to] : common)
                written = written && target.FIELDPUT(to, source.FIELDGET(from));
            written = written && target.COMMIT();
            // The status is read right after the write, before REFRESH and UNLOCK run, so the
            // reported reason is the write's own.
            const QString reason = target.STATUS();
            if (!written)
                target.REFRESH();   // neither an append nor half an object is left for UNLOCK to write
            target.UNLOCK();
            if (!written) {
                outcome.error = QStringLiteral("Die Festsetzung ") + code + QStringLiteral(" konnte nicht gespeichert "
                                                                                           "werden.\r\n")
                                + reason;
                return outcome;
            }
            ++(found ? outcome.overwritten : outcome.appended);
        }
        ++done;
        if (progress)
            progress(total ? int(qint64(done) * 100 / total) : 100);
    }
    outcome.done = true;
    return outcome;
}

} // namespace catalog
