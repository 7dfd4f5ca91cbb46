#pragma once

#include <QString>

namespace core {

// The tables the program keeps in its work directory: projects, id counters, the profile
// table and every profile's catalogue table, drawing histories, code tables, balance
// schemas and the data dictionary. `baseName` is a table's name without folder and
// extension, compared ignoring case.
//
// The profile tables are those the profile list OBJPROF.DBF names. When that list exists
// but cannot be read (another program holds it exclusively, or it is damaged), every name
// a profile table may have ("BRNT" and what follows) counts as the program's, and
// `unreadableList`, when given, gets why in German; otherwise it is left empty.
bool isProgramTable(const QString &baseName, QString *unreadableList = nullptr);

// A file of one of those tables: in the work directory, named after one of them, with the
// extension of a table, memo or index file (DBF, FPT, DBT, CDX, NTX). Writing such a file
// would destroy the program's data. `unreadableList` as for isProgramTable.
bool isProgramTableFile(const QString &file, QString *unreadableList = nullptr);

} // namespace core
