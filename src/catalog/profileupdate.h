#pragma once

#include "maker/myserver.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace catalog {

// What the profile update shows while it runs: the progress dialog, or a test's recorder.
// Both counts are set before the bars move; each bar goes to n * 100 / its count.
class UpdateProgress
{
public:
    virtual ~UpdateProgress() = default;
    virtual void setANZAHLDATEIEN(int files) = 0;
    virtual void setANZAHLSAETZE(int records) = 0;
    virtual void setDATEI(const QString &profile) = 0;
    virtual void setSATZ(const QString &object) = 0;
    virtual bool UPDATEBARDATEI(int n) = 0;
    virtual bool UPDATEBARSATZ(int n) = 0;
    virtual void SHOW() = 0;
};

// The code conversion table BR_CODE.DBF of the work directory: CODE_MOR (an object code of
// the current numbering) and CODE_14 (the same object's code of the older numbering), orders
// CODE_MOR and CODE_14 on the upper-cased codes (built when the index is missing). Never
// created: without the file the server stays unopened. Opened shared in the order CODE_14.
class DBCODEUPDATE : public maker::MYSERVER
{
    Q_OBJECT
public:
    explicit DBCODEUPDATE(QObject *parent = nullptr);
};

// Merges the master catalogue table BRNT into the catalogue table of every object profile:
// a profile table that lacks fields of the master gets them (its own fields stay); master
// objects the profile lacks are appended; objects the user never changed (USERMOD false)
// take every master value but ALT_CODE; changed ones take only the fields new to the table;
// a side RSFP1VSZ of 0 becomes -1. A profile table of the older numbering (no ALT_CODE
// before the update) keeps each object's old code in ALT_CODE and is matched through the
// code conversion table; without that table such a profile is left as it is.
//
// A restructured table is built under a temporary name and replaces the profile's files only
// once every record is in it; the old files stay as <name>.BAK and <name>.BA1.
// Answers what could not be done, one text per profile (empty when everything went).
QStringList UPDATEOBJEKTDBS(UpdateProgress &progress);

// When UPDATE.INI lies in the work directory (a program update was installed): runs the
// merge with the progress display `makeProgress` gives, erases UPDATE.INI and writes
// REORG.TXT so that the next start erases the work directory's index files. Answers the
// merge's problems; nothing happens without UPDATE.INI.
QStringList updateProfilesAfterProgramUpdate(const std::function<std::unique_ptr<UpdateProgress>()> &makeProgress);

} // namespace catalog
