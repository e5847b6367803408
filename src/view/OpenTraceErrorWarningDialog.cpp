#include "view/OpenTraceErrorWarningDialog.h"

#include "query/ErrorTypeText.h"

#include <QAbstractButton>

namespace {

enum ErrorType : std::uint32_t {
    UnknownTraceFormat = 1,
    TraceOpenFailed = 3,
    TraceReadFailed = 4,
    PartialLoadingUnsupported = 14,
};

} // namespace

OpenTraceErrorWarningDialog::OpenTraceErrorWarningDialog(
    const QString& fileName, std::uint32_t errorType, const QString& message, QWidget* parent)
    : QMessageBox(parent)
    , m_fileName(fileName)
    , m_errorType(errorType)
    , m_message(shortenedMessage(message))
{
    setModal(true);
    setStandardButtons(QMessageBox::Ok);
    setDefaultButton(QMessageBox::Ok);
    const QString text = errorText(m_fileName, m_errorType, m_message);
    if (text.isEmpty())
        return;
    setText(text);
    setIcon(QMessageBox::Critical);
    setWindowTitle(tr("Orvane Error"));
    // Before the box finishes, unlike the button's own clicked signal.
    connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton* clicked) {
        if (clicked == button(QMessageBox::Ok))
            showOpenDialogSlot();
    });
}

QString OpenTraceErrorWarningDialog::shortenedMessage(const QString& message)
{
    const qsizetype cut = message.indexOf(QStringLiteral("\nThrown in "));
    return cut < 0 ? message : message.left(cut);
}

QString OpenTraceErrorWarningDialog::errorText(const QString& fileName, std::uint32_t errorType, const QString& message)
{
    switch (errorType) {
    case 0:
        return {};
    case UnknownTraceFormat:
        return tr("The file %1 is not in recognizable format.\n\nOrvane supports the following file format suffixes: "
                  "otf and otf2. Please make sure that the trace file is written in one of the respective formats.")
            .arg(fileName);
    case TraceOpenFailed: {
        QString text = tr("Cannot open trace file %1.\n\nPlease check that:\n\n - you have read access permissions for "
                          "those files\n - all files encompassing the trace have been transferred correctly\n - the "
                          "file limit is sufficient, e.g., try: ulimit -Sn $( ulimit -Hn ) and restart Orvane in the "
                          "same environment\n - the filename and path are spelled correctly\n")
                           .arg(fileName);
        if (!message.isEmpty())
            text += tr("\n\nServer responded with: ") + message;
        return text;
    }
    case TraceReadFailed:
        return tr("An error occurred while reading the file %1.\n\n%2")
            .arg(fileName,
                message.isEmpty()
                    ? QStringLiteral("Please, check the integrity of the file with otfprint or otf2-print.")
                    : message);
    case PartialLoadingUnsupported:
        return tr("This trace file does not support temporal partial loading. Try to open it without this feature.");
    default: {
        QString text = tr("Server responded with:") + tr("\nError category: ")
            + errorTypeText(static_cast<std::int32_t>(errorType));
        if (!message.isEmpty())
            text += tr("\nError message: ") + message;
        return text;
    }
    }
}

void OpenTraceErrorWarningDialog::showOpenDialogSlot()
{
    m_showOpenDialog = true;
}
