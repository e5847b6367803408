#include "display/shared/HelpDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Whether a file of that name (without its anchor) lies in a search path.
bool pageExists(const QStringList& searchPaths, const QUrl& url)
{
    const QString file = url.path();
    if (file.isEmpty())
        return false;
    if (QFileInfo(file).isAbsolute())
        return QFileInfo(file).isFile();
    for (const QString& path : searchPaths) {
        if (QFileInfo(QDir(path).filePath(file)).isFile())
            return true;
    }
    return false;
}

} // namespace

HelpDialog::HelpDialog(const QStringList& searchPaths, const QString& page, QWidget* parent)
    : QDialog(parent)
    , m_browser(new QTextBrowser(this))
{
    m_browser->setSearchPaths(searchPaths);
    const QUrl url(page, QUrl::TolerantMode);
    if (pageExists(searchPaths, url)) {
        m_browser->setSource(url);
        setWindowTitle(m_browser->documentTitle());
    } else {
        setWindowTitle(tr("Help"));
        m_browser->setHtml(QStringLiteral("<p>%1</p>")
                               .arg(tr("The help page \"%1\" was not found. The program's help pages may not be "
                                       "installed.")
                                        .arg(url.path().toHtmlEscaped())));
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_browser->setMinimumSize(500, 400);
    m_browser->setContentsMargins(10, 10, 10, 10);
    buttons->setContentsMargins(10, 10, 10, 10);

    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignTop);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    layout->addWidget(buttons);
}
