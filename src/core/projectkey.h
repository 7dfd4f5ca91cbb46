#pragma once

#include <QString>

namespace core {

// Spells out the German umlauts and sharp s: ä ö ü Ä Ö Ü ß become ae oe ue Ae Oe Ue ss.
QString UMLAUTSTOASCII(const QString &text);

// The key under which a project window is known to automation clients: umlauts and ß spelled
// out, every blank replaced by "_", then upper case. "Neubaugebiet Süd" gives
// "NEUBAUGEBIET_SUED". A name that is already such a key, or its upper-case form, gives the
// same key again.
QString projectKey(const QString &name);

} // namespace core
