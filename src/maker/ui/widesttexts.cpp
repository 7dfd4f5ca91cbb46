/*
 * Finds the widest texts cheaply. Each text's sum of cached per-character advances ranks it, only
 * the 16 distinct texts with the largest sums are kept, and width() lays out just those with
 * QFontMetrics.
 */
#include "maker/ui/widesttexts.h"

#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace maker {

namespace {

// The number of texts laid out in the end.
constexpr std::size_t laidOut = 16;

// What the item delegate of `view` adds on either side of a cell's text, both sides together.
int delegateTextMargins(const QWidget &view)
{
    // Focus-frame margin plus one, on each side: a margin of 2 gives 6.
    return 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
}

} // namespace

// -1 marks a character not yet measured, since real advances are never negative.
WidestTexts::WidestTexts(const QFont &font) : m_font(font), m_letters(font) { m_latinWidths.fill(-1); }

qreal WidestTexts::sumOfLetters(const QString &text)
{
    qreal sum = 0;
    for (const QChar ch : text) {
        const char16_t code = ch.unicode();
        // Codes below 256 are cached in the array; any other code goes into the hash.
        if (code < m_latinWidths.size()) {
            if (m_latinWidths[code] < 0)
                m_latinWidths[code] = m_letters.horizontalAdvance(ch);
            sum += m_latinWidths[code];
            continue;
        }
        auto it = m_otherWidths.constFind(code);
        if (it == m_otherWidths.constEnd())
            it = m_otherWidths.insert(code, m_letters.horizontalAdvance(ch));
        sum += *it;
    }
    return sum;
}

void WidestTexts::add(const QString &text, int tag)
{
    // Only the distinct texts with the largest sums are kept: a long list costs one sum per text.
    const qreal sum = sumOfLetters(text);
    const auto smallest = std::min_element(m_top.begin(), m_top.end(),
                                           [](const Entry &a, const Entry &b) { return a.sum < b.sum; });
    // A full set drops a text whose sum is no larger than the smallest; on a tie the earlier text
    // stays.
    if (m_top.size() == laidOut && sum <= smallest->sum)
        return;
    // Duplicates are rejected, so each kept tag belongs to a distinct text, and the first tag
    // added for it wins.
    if (std::any_of(m_top.begin(), m_top.end(), [&text](const Entry &entry) { return entry.text == text; }))
        return;
    // Replaces the smallest kept entry.
    if (m_top.size() == laidOut)
        *smallest = {sum, tag, text};
    else
        m_top.push_back({sum, tag, text});
}

std::vector<int> WidestTexts::candidates() const
{
    std::vector<int> tags;
    for (const Entry &entry : m_top)
        tags.push_back(entry.tag);
    return tags;
}

int WidestTexts::width() const
{
    // Laying out each kept text includes kerning, which the sums leave out.
    const QFontMetrics metrics(m_font);
    int widest = 0;
    for (const Entry &entry : m_top)
        widest = std::max(widest, metrics.horizontalAdvance(entry.text));
    return widest;
}

int WidestTexts::cellWidth(const QWidget &view) const
{
    const int text = width();
    // An empty column gets no margins.
    return text == 0 ? 0 : text + delegateTextMargins(view);
}

} // namespace maker
