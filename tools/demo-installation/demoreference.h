#pragma once

#include <QString>

// The reference material of the demo installation, each written only when missing.

// The data dictionary (DATABASE.DBF, STRUCTURE.DBF, INDEX.DBF in `dbk`) describing every
// other table of `dbk` as it is: its fields and its orders. Run after the tables exist.
bool addDataDictionary(const QString &dbk);

// Sample law texts (BAUGB.CHM and the other files the "Gesetzestexte" menu opens) and the
// catalogue window's help file, as compiled HTML help in `sys`.
bool addLawTextsAndHelp(const QString &sys);
