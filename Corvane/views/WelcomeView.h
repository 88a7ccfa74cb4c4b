#pragma once

#include <QWidget>

#include <functional>

namespace corvane {

namespace ui {
class Switch;
class TextView;
} // namespace ui

// The first-run introduction: how many runners were found, what the application reads and does,
// and a switch to start it at login. The switch starts off every time and reports only changes
// the user makes.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    // `thisMachine` names the computer in the texts ("this Mac").
    WelcomeView(int runnerCount, std::function<void(bool)> onOpenAtLoginChanged, std::function<void()> onContinue,
                QString thisMachine = QStringLiteral("this Mac"), QWidget* parent = nullptr);

    // "Found N runner(s) on this Mac", or "Ready to watch your runners" for none.
    static QString subtitle(int runnerCount, const QString& thisMachine = QStringLiteral("this Mac"));

    // The coordinator's runner count changed (the screen stays up while refreshes go on).
    void setRunnerCount(int runnerCount);
    bool openAtLogin() const;
    ui::Switch* openAtLoginSwitch() const { return switch_; }

private:
    QString thisMachine_;
    QWidget* header(int runnerCount);
    QWidget* whatItDoes() const;
    QWidget* loginRow(std::function<void(bool)> onChanged);

    ui::TextView* subtitle_ = nullptr;
    ui::Switch* switch_ = nullptr;
};

} // namespace corvane
