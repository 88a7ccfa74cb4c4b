/*
 * Builds a directory entry for one item and passes it to the disk measurement, turning a failure
 * into 0.
 */
#include "MeasuredSize.h"

#include "disk/ItemSizes.h"

#include <exception>

namespace corvane::testing {

std::int64_t measuredSize(const FileSystemReader& fileReader, const std::filesystem::path& item)
{
    try {
        DirectoryEntry entry{item, fileReader.isSymbolicLink(item), false, 0};
        // The link test comes first, since isDirectory may follow a link and take it for its
        // folder.
        entry.isDirectory = !entry.isSymbolicLink && fileReader.isDirectory(item);
        if (!entry.isDirectory)
            entry.allocatedSize = fileReader.allocatedSize(item);
        return sizesOfItems(fileReader, {entry}, 1).front();
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace corvane::testing
