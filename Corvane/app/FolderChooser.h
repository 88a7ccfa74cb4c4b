#pragma once

#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace corvane {

// Asks the user for one folder; none when cancelled. Injected so the add-folder flow can be
// driven with the folder given directly.
using FolderChooser = std::function<std::optional<std::filesystem::path>()>;

// The platform's folder chooser: directories only, one item, the add-folder message, modal.
struct RunnerFolderChooser {
    static constexpr const char* message = "Choose a configured GitHub Actions runner folder containing .runner";

    static std::optional<std::filesystem::path> choose(QWidget* parent = nullptr);
};

} // namespace corvane
