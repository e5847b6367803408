#include "display/shared/DisplayKind.h"

#include "display/shared/DarkTheme.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStringList>

namespace {

constexpr int badgeSize = 32;

// Two letters of the title on a tile whose hue follows the title.
QIcon initialsBadge(const QString& title, bool dark)
{
    QString initials;
    for (const QString& word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.front().isLetter() && initials.size() < 2)
            initials += word.front().toUpper();
    }
    const int hue = static_cast<int>(qHash(title) % 360U);
    QPixmap pixmap(badgeSize, badgeSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsl(hue, 120, dark ? 170 : 90));
    painter.drawRoundedRect(pixmap.rect().adjusted(1, 1, -1, -1), 5, 5);
    QFont font = painter.font();
    font.setPixelSize(badgeSize / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(dark ? Qt::black : Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, initials);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QString DisplayKind::translatedTitle() const
{
    return QCoreApplication::translate(className, title);
}

QIcon DisplayKind::icon() const
{
    const bool dark = isDarkTheme() && darkIconFile && *darkIconFile;
    const QString file = QString::fromLatin1(dark ? darkIconFile : lightIconFile);
    const QString key = file + QLatin1Char('|') + QLatin1String(className) + (dark ? "|dark" : "|light");
    static QHash<QString, QIcon> built;
    auto it = built.find(key);
    if (it == built.end()) {
        const QIcon fallback
            = !file.isEmpty() && QFile::exists(file) ? QIcon(file) : initialsBadge(QString::fromLatin1(title), dark);
        it = built.insert(key, QIcon::fromTheme(QString::fromLatin1(themeIcon), fallback));
    }
    return *it;
}
