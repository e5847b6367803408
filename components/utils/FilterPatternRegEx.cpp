#include "utils/FilterPatternRegEx.h"

#include <QStringList>

using NumericRegExInternal::FilterNumeric;

namespace {

bool isEscaped(const QString& text, qsizetype position)
{
    qsizetype backslashes = 0;
    while (position - backslashes > 0 && text.at(position - backslashes - 1) == QLatin1Char('\\'))
        ++backslashes;
    return backslashes % 2 == 1;
}

// Length of the group opening at position when it is a named capture
// ("(?<name>", "(?P<name>", "(?'name'"), else 0.
qsizetype namedGroupOpening(const QString& pattern, qsizetype position)
{
    const QStringView rest = QStringView(pattern).mid(position);
    qsizetype nameStart = 0;
    QChar close;
    if (rest.startsWith(u"(?P<")) {
        nameStart = 4;
        close = QLatin1Char('>');
    } else if (rest.startsWith(u"(?<") && !rest.startsWith(u"(?<=") && !rest.startsWith(u"(?<!")) {
        nameStart = 3;
        close = QLatin1Char('>');
    } else if (rest.startsWith(u"(?'")) {
        nameStart = 3;
        close = QLatin1Char('\'');
    } else {
        return 0;
    }
    const qsizetype end = rest.indexOf(close, nameStart);
    return end < 0 ? 0 : end + 1;
}

// Makes the user's capturing groups non-capturing, so that only the numeric
// groups capture. Escaped parentheses, parentheses inside a character class
// and the "(?" constructs (which capture nothing) are left alone; named
// groups lose their name.
QString withoutCapturingGroups(const QString& pattern)
{
    QString result;
    result.reserve(pattern.size() + pattern.count(QLatin1Char('(')) * 2);
    bool inClass = false;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\')) {
            result += pattern.mid(i, 2);
            i += 2;
            continue;
        }
        if (inClass) {
            if (c == QLatin1Char(']'))
                inClass = false;
            result += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('[')) {
            inClass = true;
            result += c;
            ++i;
            // A "]" right after "[" or "[^" belongs to the class.
            if (i < pattern.size() && pattern.at(i) == QLatin1Char('^'))
                result += pattern.at(i++);
            if (i < pattern.size() && pattern.at(i) == QLatin1Char(']'))
                result += pattern.at(i++);
            continue;
        }
        if (c == QLatin1Char('(')) {
            if (const qsizetype named = namedGroupOpening(pattern, i)) {
                result += QLatin1String("(?:");
                i += named;
                continue;
            }
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('?')) {
                result += c;
                ++i;
                continue;
            }
            result += QLatin1String("(?:");
            ++i;
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

QString unchanged(const QString& text)
{
    return text;
}

} // namespace

FilterPatternRegEx::FilterPatternRegEx(const QString& pattern)
    : m_pattern(pattern)
{
    build(withoutCapturingGroups(pattern), true, &unchanged);
}

FilterPatternRegEx::FilterPatternRegEx(const QString& pattern, StretchConversion convert)
    : m_pattern(pattern)
{
    build(pattern, false, convert);
}

FilterPatternRegEx::~FilterPatternRegEx() = default;

void FilterPatternRegEx::build(const QString& pattern, bool honourEscapes, StretchConversion convert)
{
    static const QRegularExpression bracketGroup(QStringLiteral(R"(\[([^][]*)\])"));
    const QString& number = NumericRegExInternal::numberExpression();

    // Each accepted bracket group becomes the number expression; the text
    // between them is converted stretch by stretch.
    QString result;
    qsizetype stretchStart = 0;
    for (const QRegularExpressionMatch& group : bracketGroup.globalMatch(pattern)) {
        const qsizetype start = group.capturedStart(0);
        if (honourEscapes && isEscaped(pattern, start))
            continue; // "\[" is a literal bracket
        std::unique_ptr<FilterNumeric> filter = FilterNumeric::create(group.captured(1));
        if (!filter)
            continue;
        result += convert(pattern.mid(stretchStart, start - stretchStart));
        result += number;
        m_filters.push_back(std::move(filter));
        stretchStart = group.capturedEnd(0);
    }
    result += convert(pattern.mid(stretchStart));

    m_pattern = result;
    m_matchedText = QString();
    m_expression = QRegularExpression(m_pattern);
    m_expression.optimize();
}

bool FilterPatternRegEx::matches(const QString& name) const
{
    m_matchedText = QString();
    // An invalid expression, or one whose capturing groups are not exactly
    // the numeric groups, matches no name.
    if (!m_expression.isValid() || static_cast<std::size_t>(m_expression.captureCount()) != m_filters.size())
        return false;
    const QRegularExpressionMatch match = m_expression.match(name);
    if (!match.hasMatch())
        return false;
    for (std::size_t i = 0; i < m_filters.size(); ++i) {
        const int group = static_cast<int>(i) + 1;
        // A group in a branch that did not take part holds no number.
        if (match.capturedStart(group) < 0)
            continue;
        if (!m_filters[i]->matches(match.captured(group)))
            return false;
    }
    QString text = match.captured(0);
    if (text.isNull())
        text = QString(QLatin1String(""));
    m_matchedText = text;
    return true;
}
