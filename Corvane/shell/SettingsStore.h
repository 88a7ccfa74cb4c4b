#pragma once

#include <QString>

#include <filesystem>
#include <memory>
#include <vector>

class QSettings;

namespace corvane {

// The application's only persistent state: four user preferences. Every read and write goes
// straight to the settings store (reads pick up changes made outside the application).
class SettingsStore {
public:
    static constexpr const char* userAddedRootPathsKey = "cv/userAddedRootPaths";
    static constexpr const char* stuckThresholdHoursKey = "cv/stuckThresholdHours";
    static constexpr const char* hasCompletedWelcomeKey = "cv/hasCompletedWelcome";
    static constexpr const char* notificationsKey = "cv/notifications";
    static constexpr double defaultStuckThresholdHours = 2.0;

    // The user's preferences of organization and application "Corvane".
    SettingsStore();
    // Preferences kept in the INI file at `iniFilePath` (tests, sandboxes).
    explicit SettingsStore(const QString& iniFilePath);
    explicit SettingsStore(std::unique_ptr<QSettings> settings);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored folder paths in stored order; empty when absent or not a list of strings.
    std::vector<std::filesystem::path> userAddedRootURLs() const;
    // Appends the standardised folder unless an entry standardised the same way equals it.
    void addUserAddedRoot(const std::filesystem::path& url);

    // The stored hours when greater than 0, else 2.
    double stuckThresholdHours() const;

    bool hasCompletedWelcome() const;
    void setHasCompletedWelcome(bool completed);

    // Whether Corvane tells the user through desktop notifications; true unless stored false.
    bool notificationsEnabled() const;

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace corvane
