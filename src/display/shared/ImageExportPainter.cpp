#include "display/shared/ImageExportPainter.h"

#include "display/shared/ExportFileNames.h"
#include "display/shared/ExportPrompts.h"
#include "display/shared/TraceAccessors.h"

#include "settings/ApplicationSettings.h"
#include "shared/trace/TraceDb.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

ImageExportPainter::ImageExportPainter(double devicePixelRatio, int resolution, ExportPrompts& prompts)
    : m_devicePixelRatio(std::isfinite(devicePixelRatio) && devicePixelRatio > 0.0 ? devicePixelRatio : 1.0)
    , m_resolution(resolution > 0 ? resolution : 96)
    , m_prompts(prompts)
    , m_formatByFilter(formatFilters())
{
}

ImageExportPainter::~ImageExportPainter()
{
    if (m_painter.isActive())
        m_painter.end();
    if (m_image) {
        if (!m_image->save(m_fileName, m_format.toLatin1().constData())) {
            m_prompts.showError(tr("Export Image Error"),
                tr("Cannot create the image file %1.\n\nPlease, make sure that filename and path are spelled "
                   "correctly. Also check your write access permissions.")
                    .arg(m_fileName));
        }
    }
    // Destroying the devices completes their files.
    m_svgGenerator.reset();
    m_pdfWriter.reset();
}

QList<std::pair<QString, QString>> ImageExportPainter::formatFilters()
{
    const std::pair<const char*, const char*> raster[] = {
        { "BMP", QT_TR_NOOP("Windows Bitmap (*.bmp)") },
        { "JPG", QT_TR_NOOP("Joint Photographic Experts Group (*.jpg)") },
        { "PPM", QT_TR_NOOP("Portable Pixmap (*.ppm)") },
        { "TIF", QT_TR_NOOP("Tagged Image File Format (*.tiff)") },
        { "XBM", QT_TR_NOOP("X11 Pixmap (*.xbm)") },
    };
    QList<std::pair<QString, QString>> filters;
    bool png = false;
    for (const QByteArray& written : QImageWriter::supportedImageFormats()) {
        const QString format = QString::fromLatin1(written).toUpper();
        if (format.size() != 3)
            continue;
        if (format == QLatin1String("PNG")) {
            png = true;
            continue;
        }
        for (const auto& [name, text] : raster) {
            const bool listed = std::any_of(
                filters.cbegin(), filters.cend(), [&format](const auto& entry) { return entry.second == format; });
            if (format == QLatin1String(name) && !listed)
                filters.push_back({ tr(text), format });
        }
    }
    filters.prepend({ tr("PDF file (*.pdf)"), QStringLiteral("PDF") });
    filters.prepend({ tr("SVG file (*.svg)"), QStringLiteral("SVG") });
    if (png)
        filters.prepend({ tr("Portable Network Graphics (*.png)"), QStringLiteral("PNG") });
    return filters;
}

QPainter* ImageExportPainter::forTrace(
    const TraceDb* trace, int width, int height, const QString& name, const QString& description)
{
    if (!trace)
        return setUp(nullptr, {}, QBrush(Qt::transparent), width, height, name, description);
    return setUp(&trace->impl()->applicationSettings(), trace->impl()->fileName(), displayBackgroundBrush(*trace),
        width, height, name, description);
}

QPainter* ImageExportPainter::setUp(ApplicationSettings* settings, const QString& traceFile, const QBrush& background,
    int width, int height, const QString& name, const QString& description)
{
    if (!chooseFile(settings, traceFile, name))
        return &m_painter;
    createDevice(std::max(width, 1), std::max(height, 1), name, traceFile, description);
    QPaintDevice* device = m_image ? static_cast<QPaintDevice*>(m_image.get())
        : m_svgGenerator           ? static_cast<QPaintDevice*>(m_svgGenerator.get())
                                   : static_cast<QPaintDevice*>(m_pdfWriter.get());
    if (device && m_painter.begin(device)) {
        const QRect area = m_image ? QRect(QPoint(0, 0), m_image->size()) : QRect(0, 0, width, height);
        m_painter.fillRect(area, background);
    }
    return &m_painter;
}

bool ImageExportPainter::chooseFile(ApplicationSettings* settings, const QString& traceFile, const QString& name)
{
    QFileDialog dialog;
    dialog.setWindowTitle(tr("Export Image"));
    QStringList filters;
    for (const auto& entry : m_formatByFilter)
        filters << entry.first;
    dialog.setNameFilters(filters);

    const QString tracePart = exportTracePart(traceFile);
    QString path = settings ? settings->lastFileOpenDirectory() + QLatin1Char('/') : QString();
    path += name;
    if (!tracePart.isEmpty()) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('_');
        path += tracePart;
    }
    const QString stored = settings ? settings->lastExportImageFileType.value() : QString();
    QString suggested;
    for (const auto& entry : m_formatByFilter) {
        if (entry.second == stored) {
            suggested = stored;
            dialog.selectNameFilter(entry.first);
        }
    }
    if (suggested.isEmpty()) {
        const bool png = std::any_of(m_formatByFilter.cbegin(), m_formatByFilter.cend(),
            [](const auto& entry) { return entry.second == QLatin1String("PNG"); });
        if (png) {
            suggested = QStringLiteral("PNG");
        } else {
            const auto first = std::min_element(m_formatByFilter.cbegin(), m_formatByFilter.cend());
            suggested = first->second;
        }
    }
    path += QLatin1Char('.') + suggested.toLower();
    m_suggestedPath = path;
    dialog.selectFile(path);
    dialog.setAcceptMode(QFileDialog::AcceptSave);

    const std::optional<ExportPrompts::FileChoice> choice = m_prompts.chooseFile(dialog);
    if (!choice || choice->file.isEmpty())
        return false;
    m_fileName = choice->file;
    m_format = suggested;
    for (const auto& entry : m_formatByFilter) {
        if (entry.first == choice->filter)
            m_format = entry.second;
    }

    const QString extension = m_format.toLower();
    if (!m_fileName.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive) && m_prompts.addExtension(extension)) {
        const QString extended = m_fileName + QLatin1Char('.') + extension;
        // The dialog asked about the name as typed, not about this one.
        if (QFileInfo::exists(extended) && !m_prompts.replaceFile(extended)) {
            m_fileName.clear();
            return false;
        }
        m_fileName = extended;
    }
    if (settings) {
        settings->addLastFileOpenDirectory(QFileInfo(m_fileName).absolutePath());
        settings->lastExportImageFileType = m_format;
    }
    return true;
}

void ImageExportPainter::createDevice(
    int width, int height, const QString& name, const QString& traceFile, const QString& description)
{
    if (m_format.compare(QLatin1String("SVG"), Qt::CaseInsensitive) == 0) {
        m_svgGenerator = std::make_unique<QSvgGenerator>();
        m_svgGenerator->setFileName(m_fileName);
        m_svgGenerator->setResolution(m_resolution);
        m_svgGenerator->setSize(QSize(width, height));
        m_svgGenerator->setViewBox(QRect(0, 0, width, height));
        m_svgGenerator->setTitle(name);
        m_svgGenerator->setDescription(tr("File:%1 Description:%2").arg(traceFile, description));
        m_vectorOutput = true;
    } else if (m_format.compare(QLatin1String("PDF"), Qt::CaseInsensitive) == 0) {
        m_pdfWriter = std::make_unique<QPdfWriter>(m_fileName);
        m_pdfWriter->setCreator(tr("Orvane"));
        m_pdfWriter->setTitle(name);
        m_pdfWriter->setResolution(m_resolution);
        const QSizeF inches(static_cast<double>(width) / m_pdfWriter->logicalDpiX(),
            static_cast<double>(height) / m_pdfWriter->logicalDpiY());
        m_pdfWriter->setPageSize(QPageSize(inches, QPageSize::Inch, QString(), QPageSize::FuzzyMatch));
        m_pdfWriter->setPageMargins(QMarginsF(0, 0, 0, 0));
        m_vectorOutput = true;
    } else {
        // Clamped in double: a hostile ratio must not wrap the size.
        const auto pixels = [this](int logical) {
            return static_cast<int>(std::clamp(std::round(logical * m_devicePixelRatio), 1.0, 32768.0));
        };
        m_image = std::make_unique<QImage>(pixels(width), pixels(height), QImage::Format_ARGB32_Premultiplied);
        m_image->setDevicePixelRatio(m_devicePixelRatio);
        m_vectorOutput = false;
    }
}
