#pragma once

#include <QStringList>
#include <QTreeWidget>

#include <optional>

namespace maker {

// The maker's list view in report form: columns known by name, captions that can be saved
// and restored (so that sort marks appended to a caption can be taken off again), sorting
// by a column and column sizes. A click on a column header makes that column SYMLVCLICKED
// and reports it through columnClicked(); what the click does is the owner's choice.
class MYLISTVIEW : public QTreeWidget
{
    Q_OBJECT

public:
    explicit MYLISTVIEW(QWidget *parent = nullptr);

    // Appends a column; a width of 0 or less leaves Qt's default.
    void ADDCOLUMN(const QString &name, const QString &caption, int width = 0);
    int columnIndex(const QString &name) const;   // -1 when there is no such column
    QString columnName(int column) const;

    QString CAPTION(const QString &column) const;
    void SETCAPTION(const QString &column, const QString &caption);
    void SAVECAPTION();
    // Puts back the captions of the last SAVECAPTION; columns added since keep theirs.
    void RESTORECAPTION();

    int COLUMNWIDTH(const QString &column) const;
    void SETCOLUMNWIDTH(const QString &column, int width);
    // Sizes every column to its caption and contents.
    void AUTOSIZE();

    // Orders the entries by the column: numbers and dates by value, texts by text.
    void SORTITEMS(const QString &column, Qt::SortOrder order);
    QString SYMLVCLICKED() const { return m_clicked; }

signals:
    void columnClicked(const QString &column);

private:
    // The width the item delegate gives the column's widest entry when every entry is one line
    // of plain text in the list's font, measured with the font's metrics on the few texts
    // that can be the widest: a list of thousands of entries is sized many times faster than by
    // laying out every item; with icons on every entry, those few are measured by the item
    // delegate. Nothing when some entries have an icon and others not, or an entry has a
    // font, a check box or a size of its own, or a value other than text.
    std::optional<int> plainTextWidth(int column) const;

    QStringList m_names;
    QStringList m_savedCaptions;
    QString m_clicked;
};

} // namespace maker
