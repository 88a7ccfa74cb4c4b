#pragma once

#include "state/RunnerSnapshot.h"
#include "views/widgets/Card.h"

#include <QString>

#include <vector>

namespace corvane {

class CPUSparklineView;
class PopoverViewModel;

namespace ui {
class TextView;
}

// The busy section of the main popover: the jobs running, each with its CPU trend and elapsed
// time. Built for one set of busy runners; the figures that move while they run (the CPU and
// memory totals, the trends, the timers) are shown again in place, so a refresh repaints only them.
class BusySection : public ui::Card {
    Q_OBJECT
public:
    explicit BusySection(PopoverViewModel& viewModel);

    // What fixes the section's widgets: the busy runners' ids, names and second lines, in order.
    // A section built for another value must be built again.
    static std::vector<QString> layoutKey(const std::vector<RunnerSnapshot>& busy);

    // Shows the coordinator's current figures; the runners are those the section was built for.
    void showFigures(PopoverViewModel& viewModel);

private:
    struct Row {
        CPUSparklineView* sparkline;
        ui::TextView* elapsed;
    };

    ui::TextView* subtitle_ = nullptr;
    std::vector<Row> rows_;
};

} // namespace corvane
