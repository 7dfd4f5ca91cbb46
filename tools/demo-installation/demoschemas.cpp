#include "demoschemas.h"

#include <QStringList>
#include <QTextStream>

namespace {

struct Group
{
    const char *name;
    const char *parent;
    QStringList codes;
};

struct Schema
{
    const char *name;
    const char *sum;
    QList<Group> groups;   // parents before their children
};

const QList<Schema> &sampleSchemas()
{
    static const QList<Schema> schemas{
        {"Nach Nutzungsart",
         "Plangebiet",
         {{"Bauflächen", "Plangebiet", {}},
          {"Wohnbauflächen", "Bauflächen", {"0101", "0102"}},
          {"Gemischte Bauflächen", "Bauflächen", {"0201"}},
          {"Gewerbliche Bauflächen", "Bauflächen", {"0301"}},
          {"Grünflächen", "Plangebiet", {"0601", "0602"}},
          {"Verkehrsflächen", "Plangebiet", {"0701", "0702"}},
          {"Versorgungsflächen", "Plangebiet", {"0801"}},
          {"Wasserflächen", "Plangebiet", {"0901"}}}},
        {"Öffentlich und privat",
         "Gesamtfläche",
         {{"Öffentliche Flächen", "Gesamtfläche", {"0601", "0701", "0702", "0801", "0901"}},
          {"Private Flächen", "Gesamtfläche", {"0101", "0102", "0201", "0301", "0602"}}}},
    };
    return schemas;
}

bool failed(const balance::BalanceSchemas &schemas)
{
    QTextStream(stdout) << schemas.error() << Qt::endl;
    return false;
}

} // namespace

bool addSampleSchemas(const QList<balance::AreaType> &areaTypes)
{
    balance::BalanceSchemas schemas;
    if (!schemas.isOpen())
        return failed(schemas);
    if (!schemas.schemas().isEmpty())
        return true;
    for (const Schema &schema : sampleSchemas()) {
        const int number = schemas.createSchema(QString::fromUtf8(schema.name));
        if (number == 0 || !schemas.addSumNode(number, QString::fromUtf8(schema.sum)))
            return failed(schemas);
        for (const Group &group : schema.groups) {
            const QString name = QString::fromUtf8(group.name);
            if (!schemas.addGroup(number, QString::fromUtf8(group.parent), name))
                return failed(schemas);
            for (const balance::AreaType &type : areaTypes) {
                if (group.codes.contains(type.code) && !schemas.addArea(number, name, type))
                    return failed(schemas);
            }
        }
    }
    return true;
}
