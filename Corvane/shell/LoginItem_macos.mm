#include "shell/LoginItem.h"

#import <ServiceManagement/ServiceManagement.h>

namespace corvane {

namespace {

// The application itself as a login item of the service management framework.
class MainAppLoginItem final : public LoginItem {
public:
    void registerItem() override { [SMAppService.mainAppService registerAndReturnError:nil]; }
    void unregisterItem() override { [SMAppService.mainAppService unregisterAndReturnError:nil]; }
};

} // namespace

std::unique_ptr<LoginItem> makePlatformLoginItem()
{
    return std::make_unique<MainAppLoginItem>();
}

} // namespace corvane
