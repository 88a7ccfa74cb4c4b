/*
 * Lays out a table by making cells single-line, measuring the columns, then padding. Escaping
 * comes first because it can change a cell's length.
 */
#include "TextTable.h"

#include "common/DisplayText.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace corvane::ctl {

namespace {

std::size_t displayWidth(const std::string& text)
{
    // Counts code points, so a character outside the 16-bit range counts once, not as two UTF-16
    // units.
    return static_cast<std::size_t>(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4().size());
}

std::vector<std::size_t> columnWidths(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; the list only grows, and widths already found are kept.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], displayWidth(row[column]));
    }
    return widths;
}

} // namespace

std::string layOutTable(const std::vector<std::vector<std::string>>& cells, const std::string& indent)
{
    // A cell stays on its line, whatever a name or a title in it holds.
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : cells) {
        rows.emplace_back();
        for (const std::string& cell : row)
            rows.back().push_back(DisplayText::oneLine(cell));
    }
    const std::vector<std::size_t> widths = columnWidths(rows);
    std::string out;
    for (const auto& row : rows) {
        std::string line = indent;
        for (std::size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            // In a column 6 wide, a cell of 4 gets 2 + 2 blanks. A row's last cell gets none.
            if (column + 1 < row.size())
                line += std::string(widths[column] - displayWidth(row[column]) + 2, ' ');
        }
        // For an all-blank line the search gives npos, and npos + 1 wraps to 0, so the whole line
        // is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

} // namespace corvane::ctl
