/*
 * Converts by explicit length, so embedded zero bytes survive in both directions.
 */
#include "common/latin1.h"

QString FromBytes(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToBytes(const QString& text)
{
    return text.toStdString();
}
