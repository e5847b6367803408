#pragma once

#include "utils/CompressedSet.h"

#include <QCoreApplication>
#include <QString>

class ExportPrompts;
class QWidget;
class TraceDb;

// The process selection a display reports for its exported data.
struct CsvProcessSelection {
    QString name;
    CompressedSet<int> processIds;
    bool applied = false;
};

// Asks for a CSV file and writes a header block that describes the trace,
// the process selection, the clock and the exported time window, then the
// display's table text (built with CsvWriter) unchanged. The widget is the
// display's main widget: the dialog's parent, and through its display the
// title when name is empty. The file is written whole or not at all; the
// dialog confirms replacing an existing file. Without prompts the standard
// dialogs ask.
void exportCsvFile(const TraceDb* trace, const QString& text, QWidget* widget, const CsvProcessSelection& selection,
    const QString& name, ExportPrompts* prompts = nullptr);

// The header block alone, as exportCsvFile writes it.
QString csvHeader(const TraceDb* trace, const CsvProcessSelection& selection, const QString& title);
