#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

// The product's logo, name, version and build, with a second page listing
// the open-source software the program contains and its licences.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // attributionsPath: the Markdown page of the attributions; the program's
    // own is compiled in. A page that cannot be read stays empty.
    explicit AboutDialog(QWidget* parent = nullptr,
        const QString& attributionsPath = QStringLiteral(":/oss-attributions/oss-attributions.md"));

    // The edition named in the version line and sent by the update check.
    static QString editionName();

public slots:
    // Switches between the about page and the attributions.
    void showOSSAttributions();

private:
    QPointer<QPushButton> m_attributionsButton;
    QPointer<QStackedWidget> m_pages;
};
