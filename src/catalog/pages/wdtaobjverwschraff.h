#pragma once

#include "catalog/pages/pagerules.h"
#include "catalog/pages/parameterpage.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace platform {
class HatchPatternControl;
}

namespace catalog::pages {

class WINKELCOMBO;

// The controls of one column of the hatch page (black-and-white or colour).
struct HatchColumn
{
    QString nameField, colourField;
    QLineEdit *name = nullptr;
    QButtonGroup *styles = nullptr; // ids: HatchStyle
    WINKELCOMBO *angle = nullptr;
    QLineEdit *scale = nullptr;
    QLineEdit *colour = nullptr;
    platform::HatchPatternControl *preview = nullptr;
    QList<QWidget *> controls; // the thirteen controls the column's enabling switches
};

// The form of the hatch page: the pattern files of the support path and the patterns of the
// chosen one, the black-and-white and colour columns (pattern name, style, angle, scale,
// colour), the hatch generator button and the two previews.
class WDTAOBJVERWSCHRAFF_KF : public ParameterPage
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWSCHRAFF_KF(WDTAOBJVERW *window);

    QListWidget *LSTFILES() const { return m_files; }
    QListWidget *LSTMUSTER() const { return m_patterns; }
    QLabel *fileStatus() const { return m_fileStatus; }

protected:
    QButtonGroup *m_column; // RBGMUSTER: 1 black-and-white, 2 colour
    QListWidget *m_files;
    QLabel *m_fileStatus;
    QListWidget *m_patterns;
    HatchColumn m_blackAndWhite;
    HatchColumn m_colour;

private:
    void makeColumn(HatchColumn &column, bool colourVersion);
};

// The hatch page: patterns are taken from the CAD program's pattern files into the chosen
// column with its island style, colours come from the colour chooser (ByLayer allowed), and
// the hatch generator is started in the CAD program.
class WDTAOBJVERWSCHRAFF : public WDTAOBJVERWSCHRAFF_KF
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWSCHRAFF(WDTAOBJVERW *window);

    int NOTIFY(int kind, const QVariant &description = {}) override;
    void CHKCONTROLS();
    Q_INVOKABLE void PBLISTE() { FILLFILELIST(); }
    Q_INVOKABLE void PBCOLOR() { chooseColour(m_blackAndWhite); }
    Q_INVOKABLE void PBCOLOR_F() { chooseColour(m_colour); }
    Q_INVOKABLE void PBSCGEN();
    void FILLFILELIST();
    void READSCHRAFFMUSTER(const QString &path);
    // Takes the pattern of that name from the current pattern file into the chosen column.
    void takePattern(const QString &name);
    QString currentPatternFile() const { return m_patternFile; }

private:
    HatchColumn &chosenColumn();
    bool columnEnabled(int column) const;
    void showStyle(HatchColumn &column);
    void styleClicked(HatchColumn &column, int style);
    void chooseColour(HatchColumn &column);
    void previewAngleAndScale(HatchColumn &column);
    bool fits(const HatchColumn &column, const QString &name);

    QString m_patternFile;
};

} // namespace catalog::pages
