#include "display/shared/CsvWriter.h"

#include <cmath>

namespace {

QString quoted(QString text)
{
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool startsFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

} // namespace

QString CsvWriter::textCell(const QString& text)
{
    return quoted(startsFormula(text) ? QLatin1Char('\'') + text : text);
}

void CsvWriter::append(const QString& cell)
{
    if (m_rowStarted)
        m_text += QLatin1Char(';');
    m_text += cell;
    m_rowStarted = true;
}

CsvWriter& CsvWriter::addText(const QString& text)
{
    append(textCell(text));
    return *this;
}

CsvWriter& CsvWriter::addNumber(double value)
{
    // Enough digits that a clock period of a picosecond stays visible.
    append(quoted(std::isfinite(value) ? QString::number(value, 'g', 15) : QString()));
    return *this;
}

CsvWriter& CsvWriter::addInteger(std::int64_t value)
{
    append(quoted(QString::number(value)));
    return *this;
}

CsvWriter& CsvWriter::addFixed(double value)
{
    append(quoted(std::isfinite(value) ? QString::number(value, 'f', 0) : QString()));
    return *this;
}

CsvWriter& CsvWriter::endRow()
{
    m_text += QLatin1Char('\n');
    m_rowStarted = false;
    return *this;
}
