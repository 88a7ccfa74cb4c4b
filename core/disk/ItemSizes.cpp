#include "disk/ItemSizes.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace corvane {

namespace {

// parent / name, made in one piece: a path built by operator/ costs a few allocations more.
std::filesystem::path childURL(const std::filesystem::path& parent, std::string_view name)
{
    std::string text;
    text.reserve(parent.native().size() + 1 + name.size());
    text.append(parent.native()).append(1, '/').append(name);
    return std::filesystem::path(std::move(text));
}

// A walk over folders shared by a few threads: each takes a folder from the common stack, lists
// it, keeps the sizes of its files and links and puts its sub-folders back on the stack.
class SharedFolderWalk {
public:
    SharedFolderWalk(const FileSystemReader& fileReader, std::size_t itemCount) : fileReader_(fileReader), totals_(itemCount) {}

    void addFolder(std::filesystem::path url, std::size_t item) { pending_.push_back({std::move(url), item}); }
    bool hasFolders() const { return !pending_.empty(); }
    std::int64_t total(std::size_t item) const { return totals_[item]; }

    void run(unsigned maxThreads)
    {
        std::vector<std::jthread> helpers;
        for (unsigned i = 1; i < maxThreads; ++i) {
            try {
                helpers.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // fewer threads only make the walk slower
            }
        }
        work();
        helpers.clear();
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    struct Folder {
        std::filesystem::path url;
        std::size_t item;
    };

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return !pending_.empty() || busy_ == 0 || failure_; });
            if (pending_.empty() || failure_) {
                ready_.notify_all();
                return;
            }
            Folder folder = std::move(pending_.back());
            pending_.pop_back();
            ++busy_;
            lock.unlock();
            std::vector<Folder> found;
            std::int64_t sum = 0;
            std::exception_ptr failure;
            try {
                sum = walkOne(folder, found);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            --busy_;
            finish(folder.item, sum, std::move(found), failure);
        }
    }

    // Called with the lock held.
    void finish(std::size_t item, std::int64_t sum, std::vector<Folder> found, std::exception_ptr failure)
    {
        if (failure && !failure_)
            failure_ = failure;
        totals_[item] += sum;
        for (auto& folder : found)
            pending_.push_back(std::move(folder));
        if (!found.empty() || busy_ == 0 || failure_)
            ready_.notify_all();
    }

    std::int64_t walkOne(const Folder& folder, std::vector<Folder>& found) const
    {
        std::int64_t sum = 0;
        try {
            fileReader_.forEachEntryWithAttributes(folder.url, [&](const DirectoryEntryFacts& entry) {
                if (entry.isDirectory)
                    found.push_back({childURL(folder.url, entry.name), folder.item});
                else
                    sum += entry.allocatedSize;
            });
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            found.clear(); // an unlistable folder counts 0 and the walk goes on
            return 0;
        }
        return sum;
    }

    const FileSystemReader& fileReader_;
    std::vector<std::int64_t> totals_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Folder> pending_; // a stack: the walk goes deep first and stays small
    unsigned busy_ = 0;
    std::exception_ptr failure_;
};

} // namespace

std::vector<std::int64_t> sizesOfItems(const FileSystemReader& fileReader, const std::vector<DirectoryEntry>& items,
                                       unsigned maxThreads)
{
    SharedFolderWalk walk(fileReader, items.size());
    std::vector<std::int64_t> sizes(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].isDirectory)
            walk.addFolder(items[i].url, i);
        else
            sizes[i] = items[i].allocatedSize;
    }
    if (walk.hasFolders())
        walk.run(std::max(1u, maxThreads));
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].isDirectory)
            sizes[i] = walk.total(i);
    return sizes;
}

} // namespace corvane
