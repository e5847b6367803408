#include "display/shared/ExportFileNames.h"

#include <QDir>
#include <QFileInfo>

QString exportNamePart(const QString& title)
{
    QString part = title;
    part.replace(QLatin1Char(' '), QLatin1Char('_'));
    part.remove(QLatin1Char('/'));
    part.remove(QLatin1Char('\\'));
    return part;
}

QString exportTracePart(const QString& traceFile)
{
    if (traceFile.isEmpty())
        return {};
    const QFileInfo info(traceFile);
    const QString base = info.fileName().section(QLatin1Char('.'), 0, 0);
    if (base.compare(QLatin1String("trace"), Qt::CaseInsensitive) == 0
        || base.compare(QLatin1String("traces"), Qt::CaseInsensitive) == 0) {
        const QString directory = info.dir().dirName();
        if (!directory.isEmpty() && directory != QLatin1String("."))
            return directory;
    }
    return base;
}
