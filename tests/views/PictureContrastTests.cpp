// Every text and glyph of every screenshot picture, light and dark, stands out from what it is
// drawn on: its darkest or lightest pixel against the commonest colour around it, by the
// contrast ratio of their luminances (4.5 for text, 3 for large text and for glyphs).
#include "ScreenshotScenarios.h"
#include "TableCases.h"
#include "app/PopoverWindow.h"
#include "views/widgets/Button.h"
#include "views/widgets/Decorations.h"
#include "views/widgets/TextView.h"
#include "views/widgets/Toggles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace corvane {
namespace {

// Undoes the sRGB curve for each channel and then weights the results. The weights add up to 1, so
// black gives 0 and white gives 1.
double luminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What one element needs, and where it lies in the picture.
struct Element {
    QString what;
    QRect area;
    double needed;
};

// A 20 pixel font is large when demi-bold but not at normal weight. pixelSize() is -1 for a font
// set in points, so such a font counts as small and gets the stricter limit.
bool isLarge(const QFont& font)
{
    return font.pixelSize() >= 24 || (font.pixelSize() >= 19 && font.weight() >= QFont::DemiBold);
}

std::optional<Element> elementOf(QWidget* widget, const QWidget& window)
{
    // Moves the widget's rectangle into the window's coordinates, in which the picture is sampled.
    const QRect area(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    if (auto* text = qobject_cast<ui::TextView*>(widget); text && !text->text().isEmpty())
        return Element{text->text(), area, isLarge(text->font()) ? 3.0 : 4.5};
    // Disabled buttons yield no element here, and disabled check boxes are left out below in the
    // same way.
    if (auto* button = qobject_cast<ui::Button*>(widget); button && button->isEnabled()) {
        const QString what = button->text().isEmpty() ? button->accessibleName() + " (glyph)" : button->text();
        return Element{what, area, button->text().isEmpty() ? 3.0 : 4.5};
    }
    if (auto* glyph = qobject_cast<ui::GlyphView*>(widget))
        return Element{glyph->glyphName() + " (glyph)", area, 3.0};
    // The area starts 22 pixels in, so that the box's own colours cannot stand in for a label that
    // is hard to read.
    if (auto* box = qobject_cast<ui::CheckBox*>(widget); box && !box->text().isEmpty() && box->isEnabled())
        return Element{box->text(), area.adjusted(22, 0, 0, 0), 4.5}; // the label, beside the box
    return std::nullopt;
}

// The commonest colour of the area, and how far its most distant pixel stands out from it.
double standOut(const QImage& picture, const QRect& area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xFF000000];
    // An area with no pixels returns 0, below any needed ratio, so it fails the test and does not
    // pass unseen.
    if (counts.empty())
        return 0;
    // The most frequent colour is taken as the background, which assumes that the text or glyph
    // covers less of the area than its ground does.
    const QRgb ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    // A flat area stays at 1, the contrast of a colour with itself, and so fails.
    double best = 1;
    for (const auto& [pixel, count] : counts)
        best = std::max(best, contrast(pixel, ground));
    return best;
}

struct PictureCase {
    std::string name;
    screenshots::Scenario scenario;
    ui::Appearance appearance;
};
CORVANE_TABLE_CASE_PRINTS(PictureCase, row.name)


class PictureContrast : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureContrast, EveryTextAndGlyphStandsOutFromItsGround)
{
    const PictureCase& row = GetParam();
    // Set before the scenario is shown, so that its widgets are built and painted in this
    // appearance.
    ui::applyAppearance(row.appearance);
    int checked = 0;
    const bool shown = screenshots::showScenario(row.scenario, [&](PopoverWindow& window) {
        const QImage picture = window.picture().convertToFormat(QImage::Format_RGB32);
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            // Leaves out hidden widgets and those wholly clipped or covered, whose place in the
            // picture shows something else.
            if (!widget->isVisibleTo(&window) || widget->visibleRegion().isEmpty())
                continue;
            const std::optional<Element> element = elementOf(widget, window);
            if (!element)
                continue;
            const QRect area = element->area.intersected(picture.rect());
            ++checked;
            EXPECT_GE(standOut(picture, area), element->needed) << element->what.toStdString();
        }
    });
    ASSERT_TRUE(shown);
    // Guards against a scenario whose widgets were all skipped, which would otherwise pass without
    // a comparison.
    EXPECT_GT(checked, 0);
}

std::vector<PictureCase> everyPicture()
{
    std::vector<PictureCase> cases;
    for (const auto& [suffix, appearance] : {std::pair{"Light", ui::Appearance::light}, std::pair{"Dark", ui::Appearance::dark}}) {
        for (const screenshots::Scenario& scenario : screenshots::scenarios()) {
            // googletest accepts no spaces or hyphens in these names, so "a-b c" would become
            // "abcLight" and "abcDark". Scenario names must therefore differ in more than
            // punctuation.
            std::string name;
            for (char c : scenario.name)
                if (std::isalnum(static_cast<unsigned char>(c)))
                    name += c;
            cases.push_back({name + suffix, scenario, appearance});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screenshots, PictureContrast, ::testing::ValuesIn(everyPicture()),
                         [](const auto& testCase) { return testCase.param.name; });

} // namespace
} // namespace corvane
