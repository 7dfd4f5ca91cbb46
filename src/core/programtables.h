#pragma once

#include <QString>

namespace core {

// The tables the program keeps in its work directory: projects, id counters, the profile
// table and every profile's catalogue table, drawing histories, code tables, balance
// schemas and the data dictionary. `baseName` is a table's name without folder and
// extension, compared ignoring case.
bool isProgramTable(const QString &baseName);

// A file of one of those tables: in the work directory, named after one of them, with the
// extension of a table, memo or index file (DBF, FPT, DBT, CDX, NTX). Writing such a file
// would destroy the program's data.
bool isProgramTableFile(const QString &file);

} // namespace core
