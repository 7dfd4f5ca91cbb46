#include "catalog/pages/wdtaobjverwart.h"
#include "catalog/pages/wdtaobjverwdarstellung.h"
#include "catalog/pages/wdtaobjverwlayer.h"
#include "catalog/pages/wdtaobjverwschraff.h"
#include "catalog/pages/wdtaobjverwsymbole.h"

namespace catalog {

CatalogPage *makeCatalogPage(WDTAOBJVERW *window, const QString &tabName, const QString &caption)
{
    if (tabName == u"ART")
        return new pages::WDTAOBJVERWART(window);
    if (tabName == u"DARSTELLUNG")
        return new pages::WDTAOBJVERWDARSTELLUNG(window);
    if (tabName == u"SBL")
        return new pages::WDTAOBJVERWSYMBOLE(window);
    if (tabName == u"SCHRAFFUR")
        return new pages::WDTAOBJVERWSCHRAFF(window);
    if (tabName == u"LAYER")
        return new pages::WDTAOBJVERWLAYER(window);
    return new CatalogPage(window, caption);
}

} // namespace catalog
