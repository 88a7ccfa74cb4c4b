#include "services/DiskUsageCacheStore.h"

#include "services/AtomicFile.h"

#include <QFile>

#include <system_error>

namespace corvane {

std::vector<DiskUsageRecord> DiskUsageCacheStore::load() const
{
    QFile file(QString::fromStdString(file_.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte over the limit is enough to know the file is too big to be ours.
    const QByteArray bytes = file.read(static_cast<qint64>(DiskUsageCacheFile::maximumFileBytes) + 1);
    auto records = DiskUsageCacheFile::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return records ? std::move(*records) : std::vector<DiskUsageRecord>();
}

std::optional<std::string> DiskUsageCacheStore::record(const std::vector<DiskUsageRecord>& measured, Date now) const
{
    std::error_code error;
    const std::filesystem::path folder = file_.parent_path();
    if (std::filesystem::create_directories(folder, error))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error)
        return error.message();
    const std::string contents = DiskUsageCacheFile::encode(DiskUsageCacheFile::merged(load(), measured, now));
    return replaceFileContents(file_.string(), contents, FileAccess::ownerOnly);
}

} // namespace corvane
