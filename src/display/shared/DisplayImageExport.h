#pragma once

#include <QList>
#include <QString>

#include <utility>

class DisplayPluginInterface;
class ExportPrompts;
class TraceDb;

// Pixel position and text of one label of the view's time axis.
using TimeAxisLabels = QList<std::pair<int, QString>>;

// Exports the display's widget as an image file the user chooses. A
// timeline display inside the timeline container gets a line of time-axis
// labels above it (timeLabels, as the view's time axis shows them) and
// leaves out the strip the trace reserves at the right. Without prompts
// the standard dialogs ask.
void exportDisplayImage(DisplayPluginInterface* display, const TraceDb* trace, const QString& description,
    const TimeAxisLabels& timeLabels = {}, ExportPrompts* prompts = nullptr);
