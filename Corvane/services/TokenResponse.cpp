/*
 * Parses a JSON answer held in memory and copies out its "token" string, treating malformed JSON,
 * a non-object and a missing or non-string token as one and the same error.
 */
#include "services/TokenResponse.h"

#include "filesystem/RunnerCoreError.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace corvane {

TokenResponse TokenResponse::decode(std::span<const std::uint8_t> json)
{
    // Wraps the caller's bytes without copying them, so they only have to stay alive during this
    // call.
    const auto bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(json.data()), qsizetype(json.size()));
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw RunnerCoreError::invalidJSON();
    const auto token = document.object().value(QStringLiteral("token"));
    if (!token.isString())
        throw RunnerCoreError::invalidJSON();
    return TokenResponse{token.toString().toStdString()};
}

} // namespace corvane
