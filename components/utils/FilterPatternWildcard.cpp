#include "utils/FilterPatternWildcard.h"

#include <QRegularExpression>

namespace {

// Escapes text so that every character stands for itself, then gives "*"
// and "?" their wildcard meaning.
QString convertPlain(const QString& text)
{
    QString result = QRegularExpression::escape(text);
    result.replace(QLatin1String("\\*"), QLatin1String(".*"));
    result.replace(QLatin1String("\\?"), QLatin1String("."));
    return result;
}

} // namespace

FilterPatternWildcard::FilterPatternWildcard(const QString& pattern)
    : FilterPatternRegEx(pattern, &FilterPatternWildcard::toRegularExpression)
{
}

QString FilterPatternWildcard::toRegularExpression(const QString& stretch)
{
    // A complete, non-empty bracket group is a class of the characters
    // between the brackets, each taken literally. A lone bracket stays an
    // ordinary character, so that the expression stays valid.
    static const QRegularExpression bracketGroup(QStringLiteral(R"(\[([^][]+)\])"));
    QString result;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& group : bracketGroup.globalMatch(stretch)) {
        result += convertPlain(stretch.mid(done, group.capturedStart(0) - done));
        result += QLatin1Char('[') + QRegularExpression::escape(group.captured(1)) + QLatin1Char(']');
        done = group.capturedEnd(0);
    }
    result += convertPlain(stretch.mid(done));
    return result;
}
