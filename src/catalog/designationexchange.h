#pragma once

#include "catalog/objectprofiles.h"

#include <QVariantList>

namespace catalog {

// Designation export files (".FED"): one catalogue object, as a ZIP archive of <name>.DBF
// and <name>.FPT (a one-record table of the catalogue's layout and its memo file), or as
// that table and memo file themselves beside the chosen path.

// The chosen name with ".FED" appended unless its last four characters, in upper case, are
// ".FED" already; empty stays empty.
QString designationFileName(const QString &chosen);

// The files a designation export of that form writes for the chosen file: the archive, or
// <name>.DBF and <name>.FPT beside it (the chosen file itself is not written then).
QStringList designationExportFiles(const QString &file, ExportForm form);

// Writes the current record of `table`. The archive is made from a table built in a private
// temporary folder; the table form writes <name>.DBF and <name>.FPT beside `file` (its
// extension replaced). Pending changes of the record are not part of it: only what is
// written travels. A failure leaves an existing archive as it was. Refused, with nothing
// written, when a file it would write belongs to the program's own tables.
bool exportDesignation(maker::MYSERVER &table, const QString &file, ExportForm form, QString *error);

// The values of the current record of `source` for a new record of `target`: one per field of
// `target`, in its order, taken from the field of the same name; a field `source` lacks gives
// an invalid value (the new record keeps what the append gave it).
QVariantList valuesByName(maker::MYSERVER &source, maker::MYSERVER &target);

// exportDesignation of record `recno` of the table file `tableFile`, read through a table
// server of its own (what is written of the record travels), so that a worker thread may do it
// while the catalogue window's server stays on the window thread.
bool exportDesignationRecord(const QString &tableFile, quint32 recno, const QString &file, ExportForm form,
                             QString *error);

} // namespace catalog
