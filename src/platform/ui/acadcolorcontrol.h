#pragma once

#include <QSet>
#include <QWidget>

namespace platform {

// The CAD program's colour control: the colour index palette laid out as the CAD program's
// index colour dialog shows it — the 240 hue shades 10 to 249 in 24 columns (one hue each,
// the full-colour shades in the upper five rows and the pale ones in the lower five), below
// them the nine standard colours 1 to 9 and the greys 250 to 255, and, when meta colours are
// allowed, the buttons ByLayer (256) and ByBlock (0). A click selects an index and raises
// selChanged; the selected entry is framed. With the keyboard, the arrow keys move the
// selection to the nearest entry in their direction (each move raises selChanged).
class AcadColorControl : public QWidget
{
    Q_OBJECT

public:
    explicit AcadColorControl(QWidget *parent = nullptr);

    // Offers the index besides the palette's colours 1 to 255 (a meta colour then shows its
    // button even without AllowMetaColor).
    void AddColorIndex(int index);
    void SetSelColorIndex(int index);
    int GetSelColorIndex() const { return m_selected; }
    bool AllowMetaColor() const { return m_allowMeta; }
    void SetAllowMetaColor(bool allow);

    // The index at a point of the control, -1 when none is there.
    int indexAt(const QPoint &point) const;
    // Where the entry of an index is drawn (empty when the index is not offered).
    QRect entryRect(int index) const;
    // The offered entry an arrow key leads to from the index (the nearest one whose centre
    // lies in that direction); the index itself at the edge of the palette.
    int neighbour(int index, Qt::Key arrow) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void selChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool offers(int index) const;
    void select(int index);
    int cell() const;

    QSet<int> m_added;
    bool m_allowMeta = false;
    int m_selected = 7;
};

} // namespace platform
