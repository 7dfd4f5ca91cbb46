#include "catalog/pages/wdtaobjverwart.h"
#include "catalog/pages/wdtaobjverwdarstellung.h"
#include "catalog/pages/wdtaobjverwdarstrspoly.h"
#include "catalog/pages/wdtaobjverwlayer.h"
#include "catalog/pages/wdtaobjverwrs.h"
#include "catalog/pages/wdtaobjverwschraff.h"

namespace catalog {

CatalogPage *makeCatalogPage(WDTAOBJVERW *window, const QString &tabName, const QString &caption)
{
    if (tabName == u"ART")
        return new pages::WDTAOBJVERWART(window);
    if (tabName == u"DARSTELLUNG")
        return new pages::WDTAOBJVERWDARSTELLUNG(window);
    if (tabName == u"SCHRAFFUR")
        return new pages::WDTAOBJVERWSCHRAFF(window);
    if (tabName == u"RS")
        return new pages::WDTAOBJVERWRS(window);
    if (tabName == u"RSPOLY")
        return new pages::WDTAOBJVERWDARSTRSPOLY(window);
    if (tabName == u"LAYER")
        return new pages::WDTAOBJVERWLAYER(window);
    return new CatalogPage(window, caption);
}

} // namespace catalog
