#pragma once

#include "catalog/profileupdate.h"
#include "maker/ui/mydialogwindow.h"

class QLabel;
class QProgressBar;

namespace catalog {

// The modeless progress dialog of the profile update (and of the table upgrade): the profile
// in hand over the upper bar, the object in hand over the lower one.
class WDLGUPDATEOBJEKTDBS : public maker::MYDIALOGWINDOW, public UpdateProgress
{
    Q_OBJECT

public:
    explicit WDLGUPDATEOBJEKTDBS(QWidget *owner = nullptr);

    void setANZAHLDATEIEN(int files) override { m_files = files; }
    void setANZAHLSAETZE(int records) override { m_records = records; }
    void setDATEI(const QString &profile) override;
    void setSATZ(const QString &object) override;
    // Let pending window messages through, then move the bar to n * 100 / its count.
    bool UPDATEBARDATEI(int n) override;
    bool UPDATEBARSATZ(int n) override;
    void SHOW() override { maker::MYDIALOGWINDOW::SHOW(); }

private:
    QLabel *m_fileText;
    QProgressBar *m_fileBar;
    QLabel *m_recordText;
    QProgressBar *m_recordBar;
    int m_files = 0;
    int m_records = 0;
};

// When a program update was installed (UPDATE.INI in the work directory): merges the master
// catalogue into every object profile, showing the progress dialog meanwhile, and asks the
// next start to erase the index files. Profiles it could not update stay pending for the
// next start and are named, with the reason, in a warning box ("Objektprofile
// aktualisieren"). Answers the merge's problems for the log.
QStringList CHKUPDATEOBJEKTDBS();

} // namespace catalog
