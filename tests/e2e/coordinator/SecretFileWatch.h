#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::e2e {

// Watches runner folders for opens of their secret files by this very process — the coordinator
// under test — while the runner's own programs (other processes) may open them freely. fanotify
// reports the opening process, which inotify cannot; it needs root, as CI runs.
class SecretFileWatch {
public:
    // Whether this process may watch (root, and fanotify present).
    static bool available();

    // Marks each folder so that every open of a file directly inside it is reported, files made
    // later (a new ".credentials") included.
    explicit SecretFileWatch(const std::vector<std::filesystem::path>& runnerFolders);
    ~SecretFileWatch();
    SecretFileWatch(const SecretFileWatch&) = delete;
    SecretFileWatch& operator=(const SecretFileWatch&) = delete;

    // Reads the events so far: the secret files this process opened, and whether events were
    // lost (the kernel's queue overflowed), which makes the answer unsure.
    void drain();
    const std::vector<std::string>& openedByThisProcess() const { return opened_; }
    bool lostEvents() const { return lost_; }

private:
    int fd_ = -1;
    std::vector<std::string> opened_;
    bool lost_ = false;
};

} // namespace corvane::e2e
