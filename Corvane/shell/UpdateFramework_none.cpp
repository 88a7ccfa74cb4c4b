#include "shell/UpdateFramework.h"

namespace corvane {

// No update framework is bundled: on Linux the package manager updates the application.
std::unique_ptr<UpdateFramework> makePlatformUpdateFramework()
{
    return nullptr;
}

} // namespace corvane
