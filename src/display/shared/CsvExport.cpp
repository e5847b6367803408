#include "display/shared/CsvExport.h"

#include "display/shared/CsvWriter.h"
#include "display/shared/DisplayPluginInterface.h"
#include "display/shared/ExportFileNames.h"
#include "display/shared/ExportPrompts.h"
#include "display/shared/TraceAccessors.h"

#include "settings/ApplicationSettings.h"
#include "shared/trace/TraceDb.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QWidget>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("CsvExport", text);
}

QString displayTitleOf(const QWidget* widget)
{
    if (!widget)
        return {};
    const QVariant property = widget->property(TraceDisplayInterface::propertyName);
    const auto* display = property.value<TraceDisplayInterface*>();
    return display ? display->name() : QString();
}

} // namespace

QString csvHeader(const TraceDb* trace, const CsvProcessSelection& selection, const QString& title)
{
    CsvWriter writer;
    if (trace) {
        const TraceDbImpl& impl = *trace->impl();
        writer.addText(translated("Location")).addText(impl.traceLocation()).endRow();
        writer.addText(translated("Number of All Processes"))
            .addInteger(static_cast<std::int64_t>(trace->context().processes.size()))
            .endRow();
        if (selection.applied) {
            writer.addText(translated("Process Filter")).addText(selection.name).endRow();
            writer.addText(translated("Number of Selected Processes"))
                .addInteger(static_cast<std::int64_t>(selection.processIds.size()))
                .endRow();
        }
        const TimeRange window = requestTimeRange(*trace);
        writer.addText(translated("ClkPeriod/sec")).addNumber(trace->context().clockPeriod).endRow();
        writer.addText(translated("StartTime[Clk]")).addFixed(window.begin).endRow();
        writer.addText(translated("StopTime[Clk]")).addFixed(window.end).endRow();
    }
    writer.addText(translated("Type")).addText(title).endRow().endRow();
    return writer.text();
}

void exportCsvFile(const TraceDb* trace, const QString& text, QWidget* widget, const CsvProcessSelection& selection,
    const QString& name, ExportPrompts* prompts)
{
    ExportPrompts standard;
    ExportPrompts& ask = prompts ? *prompts : standard;
    const QString title = name.isEmpty() ? displayTitleOf(widget) : name;
    QString filePart = exportNamePart(title);
    if (!filePart.isEmpty())
        filePart += QLatin1Char('_');

    QString chosen;
    {
        QFileDialog dialog(widget);
        dialog.setWindowTitle(translated("Export CSV"));
        dialog.setNameFilters({ translated("CSV File (*.csv)"), translated("All files (*)") });
        if (trace) {
            const QString base = QFileInfo(trace->impl()->fileName()).fileName().section(QLatin1Char('.'), 0, 0);
            dialog.selectFile(trace->impl()->applicationSettings().lastFileOpenDirectory() + QLatin1Char('/') + filePart
                + base + QLatin1String(".csv"));
        }
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const std::optional<ExportPrompts::FileChoice> choice = ask.chooseFile(dialog);
        if (!choice || choice->file.isEmpty())
            return;
        chosen = choice->file;
    }
    if (trace)
        trace->impl()->applicationSettings().addLastFileOpenDirectory(QFileInfo(chosen).absolutePath());

    // Written to a temporary file and renamed: a failure leaves any
    // existing file as it was.
    QSaveFile file(chosen);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        const QByteArray bytes = (csvHeader(trace, selection, title) + text).toUtf8();
        written = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!written)
        ask.showError(translated("Export CSV"), translated("Cannot write csv file."));
}
