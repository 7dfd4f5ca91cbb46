#include "balance/ui/balancereport.h"

#include "balance/balancetables.h"
#include "platform/reports/rowsource.h"

namespace balance::ui {

platform::reports::Report balanceReport(const QString &workDirectory, const BalanceList &balance)
{
    namespace f = fields;
    const QStringList names{f::CODE_NR, f::BEZEICHN, f::FLAECHE, f::WERT1, f::WERT2, f::WERT3,
                            f::OBJ_ID,  f::LFD_NUM,  f::TYPUS,   f::ANZAHL};
    // The records come from the list, which is in code order also when the table's index is
    // missing, so the report's code groups are whole.
    QList<QVariantList> rows;
    rows.reserve(balance.items.size());
    for (const BalanceItem &item : balance.items) {
        rows.append({item.code, item.designation, item.value.toDouble(), item.weight1.toDouble(),
                     item.weight2.toDouble(), item.weight3.toDouble(), item.handle, item.number.toDouble(),
                     item.buildingType, item.dwellings.toDouble()});
    }
    // The measured values print with the table's own decimals, whatever the template says
    // of other columns.
    const QList<int> decimals{-1, -1, balance.valueDecimals, 0, 0, 0, -1, 0, -1, balance.dwellingDecimals};
    auto source = std::make_shared<platform::reports::MemoryRowSource>(names, rows, decimals);
    return platform::reports::Report(workDirectory, textsOf(balance.kind).reportTemplate,
                                     {{QStringLiteral("fl_bi"), source}});
}

platform::reports::PrintTexts balancePrintTexts(BalanceKind kind)
{
    const KindTexts &texts = textsOf(kind);
    return {texts.title, texts.printFile, QStringLiteral("Drucken"),
            QStringLiteral("Drucke ") + texts.title + QStringLiteral("...")};
}

} // namespace balance::ui
