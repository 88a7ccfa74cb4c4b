/*
 * Builds the default labels for a runner and turns a label list into one editable line and back.
 * Order and duplicates survive the round trip, but a label that itself holds a comma comes back as
 * two.
 */
#include "model/ReinstateLabels.h"

#include <QString>
#include <QStringList>

namespace corvane::ReinstateLabels {

std::vector<std::string> defaultLabels(const std::vector<std::string>& platformLabels, const std::string& runnerName)
{
    std::vector<std::string> labels = platformLabels;
    labels.push_back(runnerName);
    return labels;
}

std::string text(const std::vector<std::string>& labels)
{
    std::string joined;
    for (std::size_t i = 0; i < labels.size(); ++i)
        joined += (i == 0 ? "" : ", ") + labels[i];
    return joined;
}

std::vector<std::string> parse(const std::string& text)
{
    std::vector<std::string> labels;
    // For "a, ,b," the split drops only the piece after the last comma; the blank one in the
    // middle goes once trimming has emptied it.
    const QStringList pieces = QString::fromStdString(text).split(u',', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        // QString::trimmed drops white space and line breaks of every kind at both ends.
        const QString label = piece.trimmed();
        if (!label.isEmpty())
            labels.push_back(label.toStdString());
    }
    return labels;
}

} // namespace corvane::ReinstateLabels
