/*
 * Runs the folder dialog in a nested event loop until the user answers, and returns the choice as
 * a native path.
 */
#include "app/FolderChooser.h"

#include <QFile>
#include <QFileDialog>
#include <QUrl>

namespace corvane {

std::optional<std::filesystem::path> RunnerFolderChooser::choose(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The chooser's message line: desktop folder choosers show it as their title.
    dialog.setWindowTitle(QString::fromUtf8(message));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QList<QUrl> urls = dialog.selectedUrls();
    // A folder picked on a remote location has no local path and counts as no choice.
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return std::nullopt;
    // encodeName gives the bytes the file system uses for non-ASCII names.
    return std::filesystem::path(QFile::encodeName(urls.front().toLocalFile()).toStdString());
}

} // namespace corvane
