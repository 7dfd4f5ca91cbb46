#pragma once

#include "maker/ui/mydatawindow.h"

namespace ui {

// The program's data-window base: the maker's data window with record editing (save under
// a record lock, new, copy, delete) and switching all controls on and off. The program's
// data windows derive from this one.
class MYDATAWINDOW : public maker::MYDATAWINDOW
{
    Q_OBJECT

public:
    explicit MYDATAWINDOW(QWidget *owner = nullptr);

    // Every child control that is disabled is enabled, and the other way round.
    Q_INVOKABLE void ENABLECONTROLS();
    Q_INVOKABLE void DISABLECONTROLS();
    // True when no child control is enabled (also when there is none).
    bool ALLCONTROLSDISABLED() const;
};

} // namespace ui
