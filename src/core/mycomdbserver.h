#pragma once

#include "maker/myserver.h"
#include "platform/automation/dispatch.h"

#include <memory>

namespace core {

// The table server that automation clients get from OPENDB: one DBF table with its CDX index,
// opened shared and read-write with the driver "DBFCDX", owned by the client that holds it.
// Clients without date and logical types get those fields as texts: FIELDGET gives a date as
// "dd.MM.yyyy" (the empty date as "") and a logical as "1" or "0"; FIELDPUT takes a date as such
// a text or as a date value. A logical field takes true or false as such; of every other value
// exactly the text "1" is true and anything else ("T", "0", "", a number) is stored as false.
// FIELDPUT stores a value only as FIELDGET will read it back (a number rounded to the field's
// decimals); any other value is refused (BadArgument, with the reason in German) and leaves
// the field as it was: a text too long for its field, a character the table cannot hold, a
// number that does not fit, a date that is none, an object.
//
// Exposed with the table server's names: properties EOF BOF RECNO FOUND DELETED LASTREC
// RECCOUNT FCOUNT USED STATUS ORDER; methods FIELDGET FIELDPUT (answers the server) FIELDNAME
// FIELDPOS GOTOP GOBOTTOM SKIP GOTO SEEK SETORDER APPEND COMMIT DELETE RECALL RLOCK UNLOCK CLOSE
// (each answers whether it succeeded; STATUS then says why not, for a lock another program
// holds in German, naming the table). APPEND writes the new, empty record at once. A field
// that does not exist (or any field once the table is closed), a field that cannot be read (a
// damaged memo), a value a field cannot take (a date outside the years 1 to 9999 among them)
// and a change behind the last record are errors, told in German with the value as the client
// sent it.
class MYCOMDBSERVER : public maker::MYSERVER,
                      public platform::automation::Dispatch,
                      public std::enable_shared_from_this<MYCOMDBSERVER>
{
    Q_OBJECT
public:
    explicit MYCOMDBSERVER(const QString &file);

    QVariant FIELDGET(const QString &field) override;

private:
    QString fieldType(const QString &field) const; // "" when the table has no such field
    maker::StructureRow fieldSpec(const QString &field) const; // of a field the table has
    void requireField(const QString &field) const;
    bool appendWritten();
    void declareMembers();
};

} // namespace core
