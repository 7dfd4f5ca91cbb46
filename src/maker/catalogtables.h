#pragma once

#include "maker/myserver.h"

namespace maker {

// The record layout of a catalogue table (the master table BRNT and each object profile's
// BRNT<nnnn>): one record per planning object, keyed by CODE_NR. Tables the program creates
// get this layout; delivered tables may carry further fields, which every copy takes along.
const Structure &catalogueLayout();

// The current object profile: its name, or with `asTable` the base name of its catalogue
// table (the profile table's DATEI). The name is the INI key Profil of section System when
// the INI key ACADVersion is exactly "15", else the per-user registry value CurrentProfile,
// trimmed; "Standard" when that is empty (the INI file is the one published under OINI). A
// profile the profile table does not list has the standard profile's table, and without
// that the master table BRNT.
QString GetCurrentProfile(bool asTable = false);

// Stores the current profile's name in both places GetCurrentProfile reads (the INI key
// System/Profil and the registry value CurrentProfile); false, with the reason, when one of
// them could not be written.
bool SetCurrentProfile(const QString &name, QString *error = nullptr);

// The profile table OBJPROF.DBF: one record per object profile with its number NR, its name
// PNAME, its description INFO and the base name DATEI of its catalogue table; order PNAME on
// the upper-cased name. Created, shared, when missing.
class dbObjProf : public MYSERVER
{
    Q_OBJECT
public:
    explicit dbObjProf(QObject *parent = nullptr);
    // The DATEI of the first profile named `name` (trimmed, any case); empty when none is.
    QString tableOf(const QString &name);
};

// A catalogue table in the order CODE_NR (key UPPER(CODE_NR)), so an object is found by
// seeking its code in upper case. Without a file it is the current object profile's table.
// The table and its orders are created when missing (the data reorganisation erases every
// index): CODE_NR, and for a table with ALT_CODE (one the profile update went through) also
// alt_code (key upper(ALT_CODE)), after CODE_NR.
class dbFestsetz : public MYSERVER
{
    Q_OBJECT
public:
    explicit dbFestsetz(const QString &file = {}, bool shared = true, QObject *parent = nullptr);
};

// The balance schemas FLBIL.DBF: NAME and BIL_NR (the schema number, 1 to 999), order
// FlBilN on the upper-cased NAME. Created, shared, when missing.
class dbFlBil : public MYSERVER
{
    Q_OBJECT
public:
    explicit dbFlBil(QObject *parent = nullptr);
};

// The nodes of the balance schemas FLBILDEF.DBF. Every order begins with the schema number
// as three right-aligned characters: EBENE (+ the level), NAME (+ upper-cased NAME), CODE
// (+ CODE_NR in 10 characters + PARENTNAME), PARENTNAME (+ upper-cased PARENTNAME).
// Created, shared, when missing; EBENE is controlling.
class dbFlBilDef : public MYSERVER
{
    Q_OBJECT
public:
    explicit dbFlBilDef(QObject *parent = nullptr);
};

} // namespace maker
