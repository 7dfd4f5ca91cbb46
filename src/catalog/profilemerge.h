#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace catalog {

// Merges the catalogue table `sourceDatei` into `targetDatei` (both in the work directory):
// every source object whose trimmed code the target lacks (the whole code compared) is
// appended; with `takeUserChanges`, an object both have is overwritten when the source's
// USERMOD is set. Only the fields both tables have are copied, USERMOD and CODE_NR included.
//
// Before anything is copied the common fields are checked: each must have the same type in
// both tables and the target's width (and decimals) must hold the source's; otherwise
// nothing is copied. The target table is held exclusively: while another program (or a
// window of this one) has it open, nothing is merged. Each target record is written under
// its lock. `progress` hears
// the percentage done after each source record.
struct MergeOutcome
{
    bool done = false;
    int appended = 0;
    int overwritten = 0;
    QString error; // German, when not done
};
MergeOutcome mergeProfiles(const QString &sourceDatei, const QString &targetDatei, bool takeUserChanges,
                           const std::function<void(int percent)> &progress = {});

} // namespace catalog
