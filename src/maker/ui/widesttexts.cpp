#include "maker/ui/widesttexts.h"

#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace maker {

namespace {

constexpr std::size_t laidOut = 16;

} // namespace

WidestTexts::WidestTexts(const QFont &font) : m_font(font), m_letters(font) { m_latinWidths.fill(-1); }

qreal WidestTexts::sumOfLetters(const QString &text)
{
    qreal sum = 0;
    for (const QChar ch : text) {
        const char16_t code = ch.unicode();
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
    // Equal texts are as wide as each other: the first one stands for them all.
    if (m_distinct.contains(text))
        return;
    m_distinct.insert(text);
    m_entries.push_back({sumOfLetters(text), tag, text});
}

std::vector<const WidestTexts::Entry *> WidestTexts::widest() const
{
    std::vector<const Entry *> ranked;
    ranked.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        ranked.push_back(&entry);
    const auto kept = ranked.begin() + qsizetype(std::min(laidOut, ranked.size()));
    std::partial_sort(ranked.begin(), kept, ranked.end(), [](const Entry *a, const Entry *b) { return a->sum > b->sum; });
    ranked.erase(kept, ranked.end());
    return ranked;
}

std::vector<int> WidestTexts::candidates() const
{
    std::vector<int> tags;
    for (const Entry *entry : widest())
        tags.push_back(entry->tag);
    return tags;
}

int delegateTextMargins(const QWidget &view)
{
    return 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
}

int WidestTexts::width() const
{
    const QFontMetrics metrics(m_font);
    int widest = 0;
    for (const Entry *entry : this->widest())
        widest = std::max(widest, metrics.horizontalAdvance(entry->text));
    return widest;
}

} // namespace maker
