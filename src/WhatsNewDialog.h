#pragma once

#include <QDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBrowser>

class ApplicationSettings;
class QUrl;

// The release notes up to the running version, as linked pages with back and
// forward navigation. The pages are generated into a temporary folder that
// lives as long as the dialog. Its size is remembered in the settings.
class WhatsNewDialog : public QDialog {
    Q_OBJECT
public:
    // sourceFolder holds the notes; the program's own are compiled in.
    explicit WhatsNewDialog(ApplicationSettings* settings, const QString& sourceFolder = QStringLiteral(":/news"));

    QTextBrowser* browser() const { return m_browser; }

public slots:
    void setUrl(const QUrl& sourceUrl);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QTextBrowser> m_browser;
    QTemporaryDir m_tempDir;
    ApplicationSettings* m_settings;
};
