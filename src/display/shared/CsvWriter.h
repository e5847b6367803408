#pragma once

#include <QString>

#include <cstdint>

// Builds CSV text with ";" between cells and "\n" after each row. Every
// cell is quoted (inner quotes doubled), and a text cell that a spreadsheet
// would read as a formula (it starts with "=", "+", "-", "@", a tab or a
// carriage return) gets a leading "'" so that it stays text. Numbers are
// written as numbers: they are never formulas.
class CsvWriter {
public:
    CsvWriter& addText(const QString& text);
    CsvWriter& addNumber(double value);
    CsvWriter& addInteger(std::int64_t value);
    // Whole numbers of a double, without decimals.
    CsvWriter& addFixed(double value);
    CsvWriter& endRow();

    const QString& text() const { return m_text; }

    // One quoted, defused text cell.
    static QString textCell(const QString& text);

private:
    void append(const QString& quoted);

    QString m_text;
    bool m_rowStarted = false;
};
