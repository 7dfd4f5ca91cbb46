#pragma once

#include "xbase/workarea.h"

namespace xbasetest {

// Deleted records are walked like any other while it lives.
class DeletedShown
{
public:
    DeletedShown() : m_before(xbase::deletedHidden()) { xbase::setDeletedHidden(false); }
    ~DeletedShown() { xbase::setDeletedHidden(m_before); }
    DeletedShown(const DeletedShown &) = delete;
    DeletedShown &operator=(const DeletedShown &) = delete;

private:
    bool m_before;
};

} // namespace xbasetest
