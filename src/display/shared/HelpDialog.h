#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextBrowser>

// One help page of a display in a read-only rich-text browser, titled by
// the page's HTML title. The page name may carry an anchor after "#"; it
// and the page's links are resolved against the search paths. A page that
// none of the search paths holds shows a message saying so instead. The
// caller decides how to show the dialog and who deletes it.
class HelpDialog : public QDialog {
    Q_OBJECT

public:
    HelpDialog(const QStringList& searchPaths, const QString& page, QWidget* parent = nullptr);

    QTextBrowser* browser() const { return m_browser; }

private:
    QPointer<QTextBrowser> m_browser;
};
