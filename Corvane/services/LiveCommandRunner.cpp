#include "services/LiveCommandRunner.h"

#include "filesystem/Paths.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace corvane {
namespace {

Q_LOGGING_CATEGORY(lcCommandRunner, "CommandRunner")

std::chrono::milliseconds toMilliseconds(double seconds)
{
    // QTimer takes an int of milliseconds; NaN and negative time-outs strike at once.
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<long long>(std::min(seconds * 1000.0, double(INT_MAX))));
}


// One child process from start to end: its pipes, its time-out and its grace period. Emits
// ended() once, when the child has exited or could not be started.
class ChildRun : public QObject {
    Q_OBJECT
public:
    ChildRun(const CommandSpec& spec, std::chrono::milliseconds gracePeriod, std::size_t outputLimit)
        : gracePeriod_(gracePeriod), outputLimit_(outputLimit)
    {
        configure(spec);
        connectProcess();
        deadline_.setSingleShot(true);
        deadline_.setTimerType(Qt::PreciseTimer);
        connect(&deadline_, &QTimer::timeout, this, &ChildRun::onDeadline);
        grace_.setSingleShot(true);
        connect(&grace_, &QTimer::timeout, this, &ChildRun::onGracePeriodOver);
        process_.start(QIODevice::ReadOnly);
        if (!hasEnded_)
            deadline_.start(toMilliseconds(spec.timeout));
    }

    bool hasEnded() const { return hasEnded_; }
    bool failedToStart() const { return failedToStart_; }
    bool outputTooLarge() const { return outputTooLarge_; }
    CommandResult takeResult() { return std::move(result_); }

Q_SIGNALS:
    void ended();

private:
    void configure(const CommandSpec& spec)
    {
        process_.setProgram(QString::fromStdString(spec.executableURL.string()));
        QStringList arguments;
        for (const auto& argument : spec.arguments)
            arguments << QString::fromStdString(argument);
        process_.setArguments(arguments);
        if (spec.workingDirectory)
            process_.setWorkingDirectory(QString::fromStdString(spec.workingDirectory->string()));
        if (!spec.environment.empty()) {
            auto environment = QProcessEnvironment::systemEnvironment();
            for (const auto& [name, value] : spec.environment)
                environment.insert(QString::fromStdString(name), QString::fromStdString(value));
            process_.setProcessEnvironment(environment);
        }
        // Nothing is typed into a child: a program that would prompt reads end of file. Only an
        // authorization agent may ask the user, on the terminal Corvane runs on.
        if (spec.mayAskForAuthorization && ::isatty(STDIN_FILENO))
            process_.setInputChannelMode(QProcess::ForwardedInputChannel);
        else
            process_.setStandardInputFile(QProcess::nullDevice());
    }

    void connectProcess()
    {
        connect(&process_, &QProcess::readyReadStandardOutput, this,
                [this] { append(result_.stdout, process_.readAllStandardOutput()); });
        connect(&process_, &QProcess::readyReadStandardError, this,
                [this] { append(result_.stderr, process_.readAllStandardError()); });
        connect(&process_, &QProcess::finished, this, &ChildRun::onFinished);
        connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                failedToStart_ = true;
                end();
            }
        });
    }

    // Past the limit nothing more is kept (the pipe is still drained) and the child is ended.
    void append(std::vector<std::uint8_t>& bytes, const QByteArray& chunk)
    {
        if (outputTooLarge_)
            return;
        if (bytes.size() + std::size_t(chunk.size()) > outputLimit_) {
            outputTooLarge_ = true;
            result_.stdout = {};
            result_.stderr = {};
            deadline_.stop();
            stop();
            return;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }

    void onDeadline()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        result_.timedOut = true;
        stop();
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning || grace_.isActive())
            return;
        process_.terminate();
        grace_.start(gracePeriod_);
    }

    void onGracePeriodOver()
    {
        if (process_.state() != QProcess::NotRunning)
            process_.kill();
    }

    void onFinished(int exitCode)
    {
        append(result_.stdout, process_.readAllStandardOutput());
        append(result_.stderr, process_.readAllStandardError());
        result_.exitCode = exitCode; // for a crash exit Qt reports the signal's number
        end();
    }

    void end()
    {
        deadline_.stop();
        grace_.stop();
        if (hasEnded_)
            return;
        hasEnded_ = true;
        Q_EMIT ended();
    }

    std::chrono::milliseconds gracePeriod_;
    std::size_t outputLimit_;
    QProcess process_;
    QTimer deadline_;
    QTimer grace_;
    CommandResult result_;
    bool hasEnded_ = false;
    bool failedToStart_ = false;
    bool outputTooLarge_ = false;
};

} // namespace

QCoro::Task<CommandResult> LiveCommandRunner::run(CommandSpec spec)
{
    if (!spec.executableURL.string().starts_with('/'))
        throw CommandRunnerError::relativeExecutablePath();
    auto child = std::make_unique<ChildRun>(spec, terminationGracePeriod_, outputLimit_);
    if (!child->hasEnded())
        co_await qCoro(child.get(), &ChildRun::ended);
    if (child->failedToStart()) {
        // Only the program's file name: its arguments and environment may carry a token.
        qCCritical(lcCommandRunner, "Failed to launch process: %s",
                   qUtf8Printable(QString::fromStdString(paths::lastPathComponent(spec.executableURL))));
        throw CommandRunnerError::launchFailed();
    }
    if (child->outputTooLarge())
        throw CommandRunnerError::outputTooLarge();
    co_return child->takeResult();
}

} // namespace corvane

#include "LiveCommandRunner.moc"
