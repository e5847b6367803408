#include "shared/NumberList.h"

#include <QStringList>

#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr qint64 intMin = std::numeric_limits<int>::min();
constexpr qint64 intMax = std::numeric_limits<int>::max();

// Membership over the whole int range as a step function: each key starts a
// run of ids that are all in or all out. Painting a range replaces the runs
// under it, so a list of n items costs O(n log n) however long its ranges
// and however items alternate.
class Membership {
public:
    explicit Membership(bool initial) { m_runs.emplace(intMin, initial); }

    void paint(qint64 first, qint64 last, bool in)
    {
        split(last + 1);
        split(first);
        m_runs.erase(m_runs.lower_bound(first), m_runs.lower_bound(last + 1));
        m_runs.emplace(first, in);
    }

    CompressedSet<int> members() const
    {
        std::vector<CompressedSet<int>::Range> ranges;
        for (auto run = m_runs.begin(); run != m_runs.end(); ++run) {
            if (!run->second)
                continue;
            const auto next = std::next(run);
            const qint64 last = next == m_runs.end() ? intMax : next->first - 1;
            ranges.push_back({ int(run->first), int(last) });
        }
        return CompressedSet<int>::fromRanges(std::move(ranges));
    }

private:
    // Starts a run at id, with the membership it has now.
    void split(qint64 id)
    {
        if (id > intMax)
            return;
        const auto after = m_runs.upper_bound(id);
        const bool in = std::prev(after)->second;
        m_runs.emplace_hint(after, id, in);
    }

    std::map<qint64, bool> m_runs;
};

// A bound that is empty or does not fit an int reads as 0.
int readBound(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

CompressedSet<int> parseNumberList(const QString& text, const CompressedSet<int>& domain)
{
    static const QString alphabet = QStringLiteral("!0123456789-,;");
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text) {
        if (alphabet.contains(c))
            cleaned += c;
    }
    cleaned.replace(QLatin1Char(','), QLatin1Char(';'));

    std::optional<Membership> membership;
    for (QString item : cleaned.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        const bool adds = item.count(QLatin1Char('!')) % 2 == 1;
        item.remove(QLatin1Char('!'));
        if (item.isEmpty())
            continue;
        // The first item decides what the unlisted ids are.
        if (!membership)
            membership.emplace(!adds);
        qint64 first = 0;
        qint64 last = 0;
        if (item.contains(QLatin1Char('-'))) {
            const QStringList bounds = item.split(QLatin1Char('-'), Qt::KeepEmptyParts);
            first = readBound(bounds.at(0));
            last = readBound(bounds.at(1));
            if (first > last)
                std::swap(first, last);
        } else {
            first = last = readBound(item);
        }
        membership->paint(first, last, adds);
    }
    if (!membership)
        return CompressedSet<int>();
    return CompressedSet<int>::intersection(membership->members(), domain);
}
