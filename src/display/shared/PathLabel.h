#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QFontMetrics;

// The file path of one trace shown among the paths of other traces (those
// of a comparison view, for example). A path too wide for the label first
// loses what it shares with every other path at its beginning and at its
// end, each dropped part shown as an ellipsis, so that what tells the
// traces apart stays visible; only then is the rest elided in the middle.
class PathLabel : public QWidget {
public:
    // allPaths may hold path itself.
    PathLabel(QString path, QStringList allPaths, QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    const QStringList& allPaths() const { return m_allPaths; }

    // The text shown for path in width pixels of the metrics' font: the
    // whole path when its advance is less than width, empty for no width.
    static QString shortenedText(
        const QString& path, const QStringList& allPaths, const QFontMetrics& metrics, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    QStringList m_allPaths;
};
