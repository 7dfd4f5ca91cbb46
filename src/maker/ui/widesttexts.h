#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

class QWidget;

#include <array>
#include <vector>

namespace maker {

// Finds the widest of many one-line texts in a font without laying each out: laying out a
// text costs far more than adding up its letters' widths, and the two differ only by
// kerning, so the widest text is among the few with the largest sums and only those are
// laid out. Each text is added with a tag of the caller's (such as its row).
class WidestTexts
{
public:
    explicit WidestTexts(const QFont &font);

    void add(const QString &text, int tag = 0);
    // The tags of the distinct texts that can be the widest (at most 16).
    std::vector<int> candidates() const;
    // The laid-out width of the widest text added; 0 when none was.
    int width() const;
    // The width a cell of `view` needs for the widest text: with the item delegate's margins
    // on either side; 0 when no text was added or all were empty.
    int cellWidth(const QWidget &view) const;

private:
    qreal sumOfLetters(const QString &text);

    QFont m_font;
    QFontMetricsF m_letters;
    std::array<qreal, 256> m_latinWidths;
    QHash<char16_t, qreal> m_otherWidths;
    struct Entry
    {
        qreal sum;
        int tag;
        QString text;
    };
    std::vector<Entry> m_top; // the distinct texts with the largest sums, at most 16
};

} // namespace maker
