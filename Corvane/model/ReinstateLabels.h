#pragma once

#include <string>
#include <vector>

namespace corvane::ReinstateLabels {

// The labels offered for a runner GitHub never reported labels for: the platform's ("self-hosted",
// "macOS", "ARM64" on the Mac, whatever the machine) and the runner's name.
std::vector<std::string> defaultLabels(const std::vector<std::string>& platformLabels, const std::string& runnerName);
// The editable form: the labels joined with ", ".
std::string text(const std::vector<std::string>& labels);
// The typed labels in order: split at every ",", each piece trimmed of blanks and line breaks,
// empty pieces dropped.
std::vector<std::string> parse(const std::string& text);

} // namespace corvane::ReinstateLabels
