/*
 * Turns raw bytes into a string, or into nothing when they are malformed.
 */
#include "services/ServiceOutput.h"

#include <QStringDecoder>

namespace corvane {

std::optional<std::string> decodedUTF8(const std::vector<std::uint8_t>& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens in this assignment, so hasError must come after.
    const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text.toStdString();
}

} // namespace corvane
