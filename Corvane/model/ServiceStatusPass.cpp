// The service-status pass: the status of every runner that has a service, from its service manager.
#include "model/PopoverViewModel.h"

#include "model/ActionSupport.h"
#include "model/CoordinatorCaches.h"
#include "services/ServiceManager.h"

#include <QPointer>

namespace corvane {

QCoro::Task<> PopoverViewModel::refreshLaunchdStatuses()
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    // Over the list as it was when the pass began.
    const RunnerList snapshots = runners_;
    std::vector<ServiceDefinition> services;
    for (const RunnerSnapshot& runner : snapshots)
        if (runner.launchAgentLabel)
            services.push_back(ActionSupport::serviceOf(*c, runner));
    if (services.empty())
        co_return;
    const ServiceManager::Statuses statuses = co_await c->serviceManager->statuses(std::move(services), *c->commandRunner);
    if (!self)
        co_return;
    // A service left out of the answer keeps its previous status.
    for (const RunnerSnapshot& runner : snapshots)
        if (runner.launchAgentLabel)
            if (auto found = statuses.find(*runner.launchAgentLabel); found != statuses.end())
                caches_->launchdStatus[runner.id] = found->second;
}

} // namespace corvane
