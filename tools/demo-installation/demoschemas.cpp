/*
 * Seeds the installation's balance schemas from the fixed list in sampleSchemas, unless a schema
 * already exists. addSampleSchemas reads the area types of the current profile's catalogue once.
 * For each schema it creates the schema and its sum node, adds the groups in list order, and then
 * places each area type in the first group with a prefix matching its code. Every failure prints
 * the relevant error through failed and returns false.
 */
#include "demoschemas.h"

#include "balance/balanceschemas.h"
#include "maker/catalogtables.h"

#include <QStringList>
#include <QTextStream>

#include <algorithm>

namespace {

// A group of a schema and the code prefixes of its area types; an area type goes into the
// first group (in this order) that has a prefix of its code; the empty prefix takes all.
struct Group
{
    // The group's name, which later groups and addArea refer to.
    const char *name;
    // Either the schema's sum node or a group listed earlier.
    const char *parent;
    // An empty list never matches; a list holding "" matches every code.
    QStringList prefixes;
};

struct Schema
{
    const char *name;
    const char *sum;
    QList<Group> groups;   // parents before their children
};

// The list is built once, on the first call.
const QList<Schema> &sampleSchemas()
{
    // Example: "01103" goes to Wohnbauflächen by "011". "09101" goes to Öffentliche Flächen in the
    // second schema, while "09102" falls through to Private Flächen. Bauflächen has no prefixes
    // and only collects its child groups.
    static const QList<Schema> schemas{
        {"Nach Nutzungsart",
         "Plangebiet",
         {{"Bauflächen", "Plangebiet", {}},
          {"Wohnbauflächen", "Bauflächen", {"011"}},
          {"Gemischte Bauflächen", "Bauflächen", {"012"}},
          {"Gewerbliche Bauflächen", "Bauflächen", {"013"}},
          {"Sonderbauflächen", "Bauflächen", {"014"}},
          {"Gemeinbedarfsflächen", "Plangebiet", {"04"}},
          {"Verkehrsflächen", "Plangebiet", {"05", "06"}},
          {"Versorgungsflächen", "Plangebiet", {"07"}},
          {"Grünflächen", "Plangebiet", {"09"}},
          {"Wasserflächen", "Plangebiet", {"10"}},
          {"Land- und Forstwirtschaft", "Plangebiet", {"12"}},
          {"Sonstige Flächen", "Plangebiet", {""}}}},
        {"Öffentlich und privat",
         "Gesamtfläche",
         {{"Öffentliche Flächen", "Gesamtfläche",
           {"04", "05", "06", "07", "10", "09101", "09103", "09105", "09106", "09108", "09109"}},
          {"Private Flächen", "Gesamtfläche", {""}}}},
    };
    return schemas;
}

// Prints to the console and returns false, so callers can return it directly.
bool failed(const QString &text)
{
    QTextStream(stdout) << text << Qt::endl;
    return false;
}

} // namespace

bool addSampleSchemas()
{
    balance::BalanceSchemas schemas;
    if (!schemas.isOpen())
        return failed(schemas.error());
    if (!schemas.schemas().isEmpty())
        return true;
    maker::dbFestsetz catalogue(maker::GetCurrentProfile(true));
    if (!catalogue.USED())
        return failed(catalogue.STATUS());
    const QList<balance::AreaType> areaTypes = balance::catalogueAreaTypes(catalogue);
    for (const Schema &schema : sampleSchemas()) {
        // 0 means the schema could not be created.
        const int number = schemas.createSchema(QString::fromUtf8(schema.name));
        if (number == 0 || !schemas.addSumNode(number, QString::fromUtf8(schema.sum)))
            return failed(schemas.error());
        for (const Group &group : schema.groups) {
            if (!schemas.addGroup(number, QString::fromUtf8(group.parent), QString::fromUtf8(group.name)))
                return failed(schemas.error());
        }
        for (const balance::AreaType &type : areaTypes) {
            const auto group = std::find_if(schema.groups.begin(), schema.groups.end(), [&](const Group &g) {
                return std::any_of(g.prefixes.begin(), g.prefixes.end(),
                                   [&](const QString &prefix) { return type.code.startsWith(prefix); });
            });
            // In both schemas shown, the last group holds the catch-all "", so no area type is
            // left out.
            if (group != schema.groups.end() && !schemas.addArea(number, QString::fromUtf8(group->name), type, {}))
                return failed(schemas.error());
        }
    }
    return true;
}
