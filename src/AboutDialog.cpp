#include "AboutDialog.h"

#include "ProgramResources.h"
#include "ReleaseVersion.h"
#include "utils/ProcessEnvironment.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr int logoWidth = 200;
constexpr int innerMargin = 10;
constexpr QSize attributionsMinimumSize(720, 420);
const char* buildIdentifier = "aed5b855";

QString programVersionText()
{
    const auto text = utils::programVersion();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString aboutText()
{
    const QString heading
        = QStringLiteral("<h1>%1 %2</h1>").arg(QStringLiteral("Orvane")).arg(programReleaseVersion().major);
    const QString version = AboutDialog::tr("<h3>Version %1 %2 (%3)</h3>")
                                .arg(programVersionText(), AboutDialog::editionName(), QLatin1String(buildIdentifier));
    const QString notices
        = AboutDialog::tr("<p>An interactive viewer and analyser for event traces of parallel programs.</p>"
                          "<p>Orvane contains open-source software; see its attributions for their licences.</p>"
                          "<p>This program comes with no warranty, to the extent permitted by law.</p>");
    return heading + version + notices;
}

} // namespace

QString AboutDialog::editionName()
{
    return QStringLiteral("Community Edition");
}

AboutDialog::AboutDialog(QWidget* parent, const QString& attributionsPath)
    : QDialog(parent)
{
    registerProgramResources();
    auto* text = new QLabel(aboutText(), this);
    text->setObjectName(QStringLiteral("aboutText"));
    text->setTextFormat(Qt::RichText);
    text->setOpenExternalLinks(true);
    text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    text->setContentsMargins(innerMargin, innerMargin, innerMargin, innerMargin);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("aboutLogo"));
    logo->setPixmap(QPixmap(QStringLiteral(":/icons/dialogs/orvane_dialog_icon.png"))
                        .scaledToWidth(logoWidth, Qt::FastTransformation));
    logo->setContentsMargins(innerMargin, innerMargin, innerMargin, innerMargin);

    auto* buttons = new QDialogButtonBox(this);
    m_attributionsButton = buttons->addButton(tr("Open Source Software Attributions"), QDialogButtonBox::ResetRole);
    buttons->addButton(QDialogButtonBox::Close);
    buttons->setContentsMargins(innerMargin, innerMargin, innerMargin, innerMargin);
    connect(m_attributionsButton, &QPushButton::clicked, this, &AboutDialog::showOSSAttributions);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);

    auto* about = new QWidget;
    auto* aboutLayout = new QHBoxLayout(about);
    aboutLayout->setSpacing(0);
    aboutLayout->setContentsMargins(0, 0, 0, 0);
    aboutLayout->addWidget(logo);
    aboutLayout->addWidget(text);

    auto* attributions = new QTextBrowser;
    attributions->setObjectName(QStringLiteral("attributions"));
    attributions->setFrameStyle(QFrame::NoFrame);
    attributions->setOpenLinks(true);
    attributions->setOpenExternalLinks(true);
    // The table of libraries needs more room than the about page's text.
    attributions->setMinimumSize(attributionsMinimumSize);
    if (QFile file(attributionsPath); file.open(QIODevice::ReadOnly | QIODevice::Text))
        attributions->setMarkdown(QString::fromUtf8(file.readAll()));

    m_pages = new QStackedWidget;
    m_pages->addWidget(about);
    m_pages->addWidget(attributions);
    m_pages->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(tr("About Orvane"));
}

void AboutDialog::showOSSAttributions()
{
    if (!m_pages || !m_attributionsButton)
        return;
    if (m_pages->currentIndex() == 1) {
        m_pages->setCurrentIndex(0);
        m_attributionsButton->setText(tr("Open Source Software Attributions"));
        setWindowTitle(tr("About Orvane"));
    } else {
        m_pages->setCurrentIndex(1);
        m_attributionsButton->setText(tr("Back"));
        setWindowTitle(tr("Orvane Open Source Software Attributions"));
    }
}
