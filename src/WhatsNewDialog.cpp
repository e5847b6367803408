#include "WhatsNewDialog.h"

#include "ProgramResources.h"
#include "WhatsNewPages.h"
#include "settings/ApplicationSettings.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QIcon largeStandardIcon(const QStyle* style, QStyle::StandardPixmap which)
{
    return QIcon(style->standardIcon(which).pixmap(QSize(100, 100), QIcon::Normal, QIcon::Off));
}

QPushButton* navigationButton(const QIcon& icon)
{
    auto* button = new QPushButton(icon, QString());
    button->setEnabled(false);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

WhatsNewDialog::WhatsNewDialog(ApplicationSettings* settings, const QString& sourceFolder)
    : QDialog(nullptr)
    , m_settings(settings)
{
    registerProgramResources();
    auto* mainLayout = new QVBoxLayout;
    m_browser = new QTextBrowser;
    m_browser->setFrameStyle(QFrame::NoFrame);
    m_browser->setOpenExternalLinks(true);
    setWindowTitle(tr("What's New"));
    if (m_settings)
        resize(m_settings->whatsNewDialogSize.value());

    auto* back = navigationButton(largeStandardIcon(style(), QStyle::SP_ArrowBack));
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(tr("Back"));
    auto* forward = navigationButton(largeStandardIcon(style(), QStyle::SP_ArrowForward));
    forward->setObjectName(QStringLiteral("forwardButton"));
    forward->setToolTip(tr("Forward"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* navigation = new QHBoxLayout;
    navigation->setContentsMargins(0, 0, 0, 0);
    navigation->addWidget(back, 1);
    navigation->addWidget(forward, 1);
    auto* bar = new QWidget;
    bar->setFocusPolicy(Qt::NoFocus);
    auto* barLayout = new QHBoxLayout(bar);
    // Takes the dialog's default-button role, so Enter does not close it.
    auto* invisible = new QPushButton;
    invisible->hide();
    barLayout->addWidget(invisible, 0);
    barLayout->addLayout(navigation, 1);
    barLayout->addWidget(new QWidget, 3);
    barLayout->addWidget(buttons, 0, Qt::AlignRight);
    barLayout->setContentsMargins(5, 0, 5, 5);

    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(m_browser, 1);
    mainLayout->addWidget(bar, 0, Qt::AlignBottom);

    if (m_tempDir.isValid()) {
        const WhatsNewPages pages(sourceFolder, programReleaseVersion());
        m_browser->setSource(pages.generate(m_tempDir.path()));
    } else {
        // Nowhere to write the pages to; they are never written elsewhere.
        m_browser->setPlainText(tr("The release notes could not be prepared: no temporary folder is available."));
    }
    setLayout(mainLayout);
}

void WhatsNewDialog::setUrl(const QUrl& sourceUrl)
{
    if (m_browser)
        m_browser->setSource(sourceUrl);
}

void WhatsNewDialog::mousePressEvent(QMouseEvent* event)
{
    if (m_browser) {
        if (event->button() == Qt::BackButton && m_browser->isBackwardAvailable()) {
            m_browser->backward();
            event->accept();
        } else if (event->button() == Qt::ForwardButton && m_browser->isForwardAvailable()) {
            m_browser->forward();
            event->accept();
        }
    }
    QWidget::mousePressEvent(event);
}

void WhatsNewDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_settings)
        m_settings->whatsNewDialogSize = size();
}
