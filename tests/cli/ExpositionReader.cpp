/*
 * Parses metrics text line by line and throws at the first breach of the format. readExposition
 * checks the text as a whole, then gives each line to a LineReader, which moves a position through
 * it, while one Reader gathers families across lines. Reader remembers the current family, the
 * finished ones and the series seen, so lines must reach it in file order.
 */
#include "ExpositionReader.h"

#include <QString>

#include <cctype>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

namespace corvane::ctl::test {

namespace {

const std::regex metricName("[a-zA-Z_:][a-zA-Z0-9_:]*");
const std::regex labelName("[a-zA-Z_][a-zA-Z0-9_]*");
const std::set<std::string> types = {"counter", "gauge", "histogram", "summary", "untyped"};

// Consumes one line from left to right. Each method starts at at_ and leaves it just past what it
// accepted, so the calls must follow the order of the grammar.
class LineReader {
public:
    LineReader(std::string line, int number) : line_(std::move(line)), number_(number) {}

    [[noreturn]] void fail(const std::string& what) const
    {
        throw ExpositionError("line " + std::to_string(number_) + ": " + what + ": " + line_);
    }
    bool atEnd() const { return at_ >= line_.size(); }
    // Gives '\0' at the end of the line, so expect() fails there with a normal message instead of
    // reading past it.
    char peek() const { return atEnd() ? '\0' : line_[at_]; }
    std::string rest() { return line_.substr(std::exchange(at_, line_.size())); }

    // First takes the longest run of letters, digits, '_' and ':', then matches the whole run. A
    // label name like a:b is therefore refused as a bad name rather than cut at the colon.
    std::string token(const std::regex& pattern, const std::string& what)
    {
        std::size_t end = at_;
        // The cast matters for bytes above 127, which may be negative as char and are then not
        // allowed as arguments of isalnum.
        while (end < line_.size() && (std::isalnum(static_cast<unsigned char>(line_[end])) || line_[end] == '_' || line_[end] == ':'))
            ++end;
        std::string text = line_.substr(at_, end - at_);
        if (!std::regex_match(text, pattern))
            fail("bad " + what);
        at_ = end;
        return text;
    }
    void expect(char c)
    {
        if (peek() != c)
            fail(std::string("expected '") + c + "'");
        ++at_;
    }
    std::string quoted()
    {
        expect('"');
        std::string value;
        while (peek() != '"') {
            // Without this check an unclosed quote would keep the loop running, since peek() never
            // returns a quote at the end.
            if (atEnd())
                fail("unterminated label value");
            char c = line_[at_++];
            if (c == '\\') {
                char escaped = line_[at_++];
                if (escaped == 'n')
                    value += '\n';
                else if (escaped == '\\' || escaped == '"')
                    value += escaped;
                else
                    fail("bad escape in label value");
            } else {
                value += c;
            }
        }
        ++at_;
        return value;
    }
    std::map<std::string, std::string> labels()
    {
        std::map<std::string, std::string> result;
        if (peek() != '{')
            return result;
        ++at_;
        while (peek() != '}') {
            std::string name = token(labelName, "label name");
            if (name.rfind("__", 0) == 0)
                fail("reserved label name");
            expect('=');
            if (!result.emplace(name, quoted()).second)
                fail("repeated label");
            // A comma may be followed directly by the closing brace, so {x="1",} is accepted,
            // while a second label without a comma before it is not.
            if (peek() == ',')
                ++at_;
            else if (peek() != '}')
                fail("expected ',' or '}'");
        }
        ++at_;
        return result;
    }
    double value()
    {
        expect(' ');
        std::string text = line_.substr(at_, line_.find(' ', at_) - at_);
        at_ += text.size();
        // Handled before the pattern below, which admits only digits, signs, points and exponents.
        if (text == "NaN" || text == "+Inf" || text == "-Inf")
            return std::strtod(text.c_str(), nullptr);
        char* end = nullptr;
        double number = std::strtod(text.c_str(), &end);
        // strtod alone would also take hexadecimal numbers and spellings such as "inf"; the
        // pattern rules them out, and the end pointer catches leftovers such as the second point
        // in 1.2.3.
        if (text.empty() || *end != '\0' || !std::regex_match(text, std::regex("[-+]?[0-9.eE+-]+")))
            fail("bad value");
        if (!atEnd()) {
            expect(' ');
            if (!std::regex_match(rest(), std::regex("-?[0-9]+")))
                fail("bad timestamp");
        }
        return number;
    }

private:
    std::string line_;
    int number_;
    std::size_t at_ = 0;
};

struct Reader {
    std::map<std::string, ExpositionFamily> families;
    std::set<std::string> finished; // families whose lines ended
    std::string current;
    std::set<std::string> series;

    // Makes `name` the current family and closes the one before it. With the lines a, b, a, moving
    // to b finishes a, so the third line fails as a split family.
    void enter(const std::string& name, const LineReader& line)
    {
        if (name == current)
            return;
        if (finished.count(name))
            line.fail("family " + name + " is split");
        if (!current.empty())
            finished.insert(current);
        current = name;
    }

    void descriptor(LineReader& line)
    {
        std::string keyword = line.token(labelName, "keyword");
        line.expect(' ');
        std::string name = line.token(metricName, "metric name");
        enter(name, line);
        // Creates the entry even if no sample follows, so a family that is only described still
        // appears in the result.
        ExpositionFamily& family = families[name];
        line.expect(' ');
        std::string text = line.rest();
        if (keyword == "HELP") {
            if (!family.help.empty())
                line.fail("second HELP");
            if (std::regex_search(text, std::regex(R"(\\[^\\n])")))
                line.fail("bad escape in HELP");
            family.help = text;
        } else if (keyword == "TYPE") {
            // The type must be known before the first sample, so samples already stored are as
            // much an error as a second TYPE.
            if (!family.type.empty() || !family.samples.empty())
                line.fail("TYPE repeated or after samples");
            if (!types.count(text))
                line.fail("unknown type");
            family.type = text;
        } else {
            line.fail("unknown descriptor");
        }
    }

    void sample(LineReader& line)
    {
        std::string name = line.token(metricName, "metric name");
        enter(name, line);
        ExpositionSample sample;
        sample.labels = line.labels();
        sample.value = line.value();
        std::ostringstream key;
        key << name;
        // The labels come from a sorted map, so {a="1",b="2"} and {b="2",a="1"} give the same key
        // and count as a repeat.
        for (const auto& [label, value] : sample.labels)
            key << '\x1f' << label << '=' << value;
        if (!series.insert(key.str()).second)
            line.fail("repeated series");
        families[name].samples.push_back(sample);
    }
};

} // namespace

std::map<std::string, ExpositionFamily> readExposition(const std::string& text)
{
    const QByteArray bytes = QByteArray::fromStdString(text);
    // Decoding replaces malformed bytes with U+FFFD, so encoding the result again gives different
    // bytes exactly when something was malformed.
    if (QString::fromUtf8(bytes).toUtf8() != bytes)
        throw ExpositionError("not UTF-8");
    if (!text.empty() && text.back() != '\n')
        throw ExpositionError("no line feed after the last line");
    Reader reader;
    std::istringstream lines(text);
    std::string content;
    // Blank lines are skipped but still counted, which keeps the numbers in error messages true to
    // the text.
    for (int number = 1; std::getline(lines, content); ++number) {
        LineReader line(content, number);
        if (content.empty())
            continue;
        if (content.rfind("# HELP ", 0) == 0 || content.rfind("# TYPE ", 0) == 0) {
            line.expect('#');
            line.expect(' ');
            reader.descriptor(line);
        } else if (content[0] != '#') {
            reader.sample(line);
        }
    }
    return reader.families;
}

} // namespace corvane::ctl::test
