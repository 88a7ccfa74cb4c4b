#include "PopoverContent.h"

#include "CorvaneApp.h"
#include "model/PopoverViewModel.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

// Provisional until the views land.
StatusItem::Label menuBarLabel(const MenuBarStatus& status)
{
    QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(status.busyCount > 0 ? QColor(255, 149, 0) : QColor(52, 199, 89));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(image.rect().adjusted(4, 4, -4, -4));
    painter.end();
    return {image, status.busyCount > 0 ? QStringLiteral("Corvane, %1 jobs running").arg(status.busyCount)
                                        : QStringLiteral("Corvane")};
}

QWidget* makePopoverContent(CorvaneApp& app, QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* layout = new QVBoxLayout(content);
    auto* list = new QLabel(content);
    auto update = [list, &app] {
        QString text;
        for (const RunnerSnapshot& runner : app.viewModel().runners())
            text += QString::fromStdString(runner.name) + u'\n';
        list->setText(text.isEmpty() ? QStringLiteral("No runners") : text);
    };
    update();
    QObject::connect(&app.viewModel(), &PopoverViewModel::runnersChanged, list, update);
    layout->addWidget(list);
    auto* add = new QPushButton(QStringLiteral("Add runner folder"), content);
    QObject::connect(add, &QPushButton::clicked, &app, [&app] { app.addRunnerFolder(); });
    layout->addWidget(add);
    auto* quit = new QPushButton(QStringLiteral("Quit"), content);
    QObject::connect(quit, &QPushButton::clicked, &app, [&app] { app.quit(); });
    layout->addWidget(quit);
    return content;
}

} // namespace corvane
