#pragma once

#include <QBrush>
#include <QCoreApplication>
#include <QList>
#include <QPainter>
#include <QString>

#include <memory>
#include <utility>

class ApplicationSettings;
class ExportPrompts;
class QImage;
class QPdfWriter;
class QSvgGenerator;
class TraceDb;

// Asks for an image file and paints into it: a raster image (PNG, JPEG, …)
// saved when the object is destroyed, or an SVG or PDF file written by its
// device. The caller paints only when painter()->isActive().
class ImageExportPainter {
    Q_DECLARE_TR_FUNCTIONS(ImageExportPainter)
public:
    // The answers come from prompts, which must outlive the object.
    ImageExportPainter(double devicePixelRatio, int resolution, ExportPrompts& prompts);
    ~ImageExportPainter();
    ImageExportPainter(const ImageExportPainter&) = delete;
    ImageExportPainter& operator=(const ImageExportPainter&) = delete;

    // With a trace: its settings, file name and background; without: no
    // settings and a transparent background.
    QPainter* forTrace(const TraceDb* trace, int width, int height, const QString& name, const QString& description);
    // The general set-up; settings may be null, traceFile empty.
    QPainter* setUp(ApplicationSettings* settings, const QString& traceFile, const QBrush& background, int width,
        int height, const QString& name, const QString& description);

    // Dialog filter text -> format name, in the dialog's order.
    static QList<std::pair<QString, QString>> formatFilters();

    QPainter* painter() { return &m_painter; }
    bool isVectorOutput() const { return m_vectorOutput; }
    const QString& format() const { return m_format; }
    const QString& fileName() const { return m_fileName; }
    // The path the dialog proposed.
    const QString& suggestedPath() const { return m_suggestedPath; }

private:
    // False when the user withdrew.
    bool chooseFile(ApplicationSettings* settings, const QString& traceFile, const QString& name);
    void createDevice(int width, int height, const QString& name, const QString& traceFile, const QString& description);

    double m_devicePixelRatio;
    int m_resolution;
    ExportPrompts& m_prompts;
    bool m_vectorOutput = false;
    QList<std::pair<QString, QString>> m_formatByFilter;
    QString m_format;
    QPainter m_painter;
    std::unique_ptr<QImage> m_image;
    QString m_fileName;
    std::unique_ptr<QPdfWriter> m_pdfWriter;
    std::unique_ptr<QSvgGenerator> m_svgGenerator;
    QString m_suggestedPath;
};
