#pragma once

#include "maker/catalogtables.h"

#include <QString>
#include <QStringList>

namespace catalog {

// The catalogue table the catalogue window works on: the current object profile's table,
// shared, in the order CODE_NR (key UPPER(CODE_NR)); a table without its index gets the
// order rebuilt when it is opened.
class dbObjVerw : public maker::dbFestsetz
{
    Q_OBJECT
public:
    explicit dbObjVerw(QObject *parent = nullptr);
};

// The current profile's catalogue table file when it is missing (the catalogue window opens
// only an existing table, it never makes an empty one); empty when the file is there.
QString missingCatalogueTable();

// Writes the values of a new object into the current record: layer names, line types,
// line-type factors and colours, symbol factors and angle, edge-signature distances, hatch
// angles and scales, MODE "MARKI" and the parking-space sizes. Nothing else is touched.
void SETDEFAULTS(maker::MYSERVER &table);

// Where a code stands in the catalogue tree, judged by the code without blanks: a group has
// exactly five characters ending in "000", a subgroup five ending in "00"; all else is an
// entry.
enum class CodeLevel { Entry = 0, Subgroup = 1, Group = 2 };
CodeLevel codeLevel(const QString &code);

// A group row for the window: characters 3 to 5 of the trimmed code are "000" (no object,
// nothing to draw).
bool isGroupRow(const QString &code);

// An object code as the program accepts it from a user or from outside: after trimming, a
// non-empty string of digits.
bool isObjectCode(const QString &code);

// The image of a catalogue tree item (from 1): the root has 1; an object's image follows the
// number in the first two characters of its code (01-15 the coloured triangles, 20 the
// emblem, 30 the house, 40-47 the pictures of those groups); any other number, and text that
// is no number, gets 25.
constexpr int kRootImage = 1;
int treeImage(const QString &code);

// The representation codes of a line, in the order of their numbers: "MARKI" polyline,
// "MARKI2" double, "MARKI3" with start and end block, "MARKI6" with edge signature,
// "MARKI9" triple, "MARK10" with parking spaces.
const QStringList &lineModes();
// The number of a line's MODE (trimmed, any case) in lineModes(), 1 to 6. A MODE that holds
// no line code at all (no "MARK", an empty one too) is drawn as the plain polyline: 1. Any
// other "MARK..." text is no representation the program knows: 0.
int lineModeNumber(const QString &mode);

// The flags the window derives from its current record for its pages.
struct RecordFlags
{
    int NTOPO = 0; // 1 area, 2 line, 3 point, 99 no object, 0 no kind chosen
    bool LSWSCHRAFF = false, LFARBSCHRAFF = false;
    bool LSWRS = false, LFARBRS = false;
    bool LSWPO = false, LFARBPO = false;
    bool LSWBS = false, LFARBBS = false;
    bool LSWPS = false, LFARBPS = false;
    bool LSWUS = false, LFARBUS = false;
    bool LSWKO = false, LFARBKO = false;
    bool LSWUM = false, LFARBUM = false;
    bool LSWNEUTRAL = false, LFARBNEUTRAL = false;
    bool LNOSYMBOL = false;
    int LINIENTYP = 0; // a line's lineModeNumber; 0 for every other kind

    friend bool operator==(const RecordFlags &, const RecordFlags &) = default;
};

// The fields of a record that the flags depend on.
struct FlagSource
{
    bool hasRecord = true; // false when the table stands at its end or beginning
    double flaeche = 0;
    QString code;
    QString mode;
    QString darstNSw;
    QString darstNF;
    QString mitSymb;
};

RecordFlags recordFlags(const FlagSource &record);
// The same read from the table's current record.
FlagSource flagSource(maker::MYSERVER &table);

} // namespace catalog
