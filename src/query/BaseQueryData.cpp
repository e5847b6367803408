#include "query/BaseQueryData.h"

#include "query/ErrorTypeText.h"

QString BaseQueryData::printResult() const
{
    return QStringLiteral("success : ") + (success ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral("\nerror   : ") + errorTypeText(type) + QStringLiteral("\nmessage : ")
        + QString::fromStdString(message) + QStringLiteral("\n");
}

void BaseQueryData::setHeader(const BaseQueryData& header)
{
    type = header.type;
    message = header.message;
    success = header.success;
    queryId = header.queryId;
    transactionId = header.transactionId;
    duration = header.duration;
}
