#include "app/ApplicationIdentity.h"

#include <QApplication>
#include <QIcon>

// The resources of a static library are registered by hand, outside any namespace.
static void registerApplicationResources()
{
    Q_INIT_RESOURCE(app);
}

namespace corvane {

void applyApplicationIdentity()
{
    registerApplicationResources();
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setDesktopFileName(QStringLiteral("corvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/corvane/corvane.svg")));
}

} // namespace corvane
