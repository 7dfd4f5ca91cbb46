#pragma once

#include "maker/myserver.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace maker {
class IniFileSpec;
}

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
// CODE_MOR and CODE_14 on the upper-cased codes. Never created: without the file the server
// stays unopened. Its index is built anew, with the table held exclusively, before the table
// is opened shared in the order CODE_14: an index file left by a run that was cut short, a
// damaged one or one made for another delivery of the table would find old codes wrongly or
// not at all, and telling such a file from a sound one means reading every key, as building
// it does. When the index cannot be built the server stays unopened too.
class DBCODEUPDATE : public maker::MYSERVER
{
    Q_OBJECT
public:
    explicit DBCODEUPDATE(QObject *parent = nullptr);
    // Why the table cannot serve a conversion, in German, as the end of a sentence ("die
    // Umschlüsselungstabelle BR_CODE.DBF fehlt."); empty when it can.
    const QString &unusable() const { return m_unusable; }

private:
    struct Prepared
    {
        QString file;
        QString unusable;
    };
    static Prepared prepare();
    DBCODEUPDATE(const Prepared &prepared, QObject *parent);

    QString m_unusable;
};

// A profile the update could not bring up to date: its name, its table (DATEI) and why, in
// German for the user.
struct ProfileLeft
{
    QString name;
    QString table;
    QString reason;
};

// A master object a profile did not get: another object of the profile keeps the master's
// code after the update (codes are unique in a table).
struct CodeCollision
{
    QString name;
    QString table;
    QString code;
};

// What an update did not do: `failure` when it could not begin at all (the master table or
// the profile table could not be opened, so no profile was touched), else the profiles it
// left as they were or could not finish, and the master objects it did not append because
// their code was taken. A profile with collisions is up to date all the same: trying again
// would find the same objects.
struct ProfileUpdateResult
{
    QString failure;
    QList<ProfileLeft> left;
    QList<CodeCollision> collisions;
    bool complete() const { return failure.isEmpty() && left.isEmpty(); }
    // Whether the planner has to be told anything.
    bool needsReport() const { return !complete() || !collisions.isEmpty(); }
    // One line per problem, "<table>: <reason>", or the failure; for the log.
    QStringList lines() const;
};

// Merges the master catalogue table BRNT into the catalogue table of every object profile:
// a profile table that lacks fields of the master gets them (its own fields stay); master
// objects the profile lacks are appended; objects the user never changed (USERMOD false)
// take every master value but ALT_CODE; changed ones take only the fields new to the table;
// a side RSFP1VSZ of 0 becomes -1. A profile table of the older numbering (no ALT_CODE
// before the update) keeps each object's old code in ALT_CODE and is matched through the
// code conversion table; without that table such a profile is left as it is. Every master
// object's record is found before anything is written, so codes that move on (chains, swaps)
// convert whatever the order of the master's records. A master object is appended, or given
// to the object matched by its old code, only when no other object of the profile holds its
// code once the update is done; otherwise the profile stays as it is there and the code is
// named among the result's collisions.
//
// A restructured table is built under a temporary name and replaces the profile's files only
// once every record is in it; the old files stay as <name>.BAK and <name>.BA1. Before the
// first file is replaced, `journal` (UPDATE.INI) is marked that the new table and memo file
// are complete; a run cut off in the middle of the switch leaves the mark, and the next run
// finishes the switch before it reads the table (the old table never meets the new memo
// file). The mark names the fields new to the table until its merge is done, so a run cut off
// after the switch still writes the master's values into them.
// A profile whose table is open elsewhere is left as it is. With `onlyTables`, only the
// profiles whose DATEI is among them (any case) are merged. In `journal` the conversion of an
// older-numbering profile is noted from its start to its end, so that a run stopped half-way
// (killed, or a write that failed) is taken up as a conversion again: the old codes already
// kept in ALT_CODE stay, and the objects it appended are found again. A note that the old
// codes are kept counts the records that held them; it is trusted when each of those records
// holds its old code and each after them is a master object or the planner's own, and so is
// the table when that holds for the run of records from the first on that hold their old
// codes (later records hold one only where the planner copied an object); else the conversion
// begins again by keeping them.
// The profile table's orders are made anew before its objects are looked up, and a profile
// whose orders cannot be made is left as it is. The record bar moves through every master
// object twice per profile: looked up, then written.
ProfileUpdateResult UPDATEOBJEKTDBS(UpdateProgress &progress, maker::IniFileSpec &journal,
                                    const QStringList &onlyTables = {});

// Called after each file operation of the update besides the tables' own writes (each backup
// and rename of a profile table's switch to its restructured version, the removal of its old
// index, each write of UPDATE.INI, the writing of REORG.TXT, the removal of what a cut-off
// write of UPDATE.INI left and of UPDATE.INI itself) with its name; with the table layer's
// observers it lets a test end the program at any write. None by default.
void setFileOperationObserver(std::function<void(const char *operation)> observer);

// When UPDATE.INI lies in the work directory (a program update was installed): runs the
// merge with the progress display `makeProgress` gives and writes REORG.TXT so that the next
// start erases the work directory's index files (never through a symbolic link: one in its
// place stays, and the log names the file and the cause). A profile whose merge is done is marked so
// in UPDATE.INI in the same write that drops the notes that steered it; a start that finds
// the mark (made from the same master) leaves the profile as it is and takes the codes it
// refused from the mark. `tell` hears a result the planner is to be told before the last
// step: UPDATE.INI is erased once every profile is up to date; otherwise it stays, naming
// the profiles still to be updated (key Ausstehend of section Objektprofile), and the next
// start merges just those. A start after a run cut off before that step tells again. Nothing
// happens without UPDATE.INI. One copy of the program updates at a time (a lock on UPDATE.LCK
// in the work directory, held for the whole run): a copy that finds the lock held leaves the
// update to the holder and answers nothing, and the holder looks for UPDATE.INI again once it
// has the lock, then removes what a cut-off write of UPDATE.INI left beside it. UPDATE.INI is
// never written where it is a symbolic link (the profile stays pending, with the reason).
ProfileUpdateResult updateProfilesAfterProgramUpdate(const std::function<std::unique_ptr<UpdateProgress>()> &makeProgress,
                                                     const std::function<void(const ProfileUpdateResult &)> &tell = {});

// The box text for an update that left profiles behind (which ones and why, and that the
// next start tries again) or did not append objects whose code was taken (which ones).
QString profileUpdateReport(const ProfileUpdateResult &result);

} // namespace catalog
