#include "platform/FileError.h"
#include "platform/FolderWatch.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

// inotify: one watch per folder, none per file; a folder's watch reports its files' writes and
// attributes with the file's name.

namespace tavrel {

namespace {

constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_CREATE | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR;

} // namespace

struct FolderWatch::Impl
{
    Report report;
    std::string root;
    int inotify = -1;
    int wake = -1; // an eventfd: written once to stop the thread
    std::thread thread;
    // Both ways between watch descriptors and the folders' relative paths; the thread reads
    // them, add and remove change them.
    std::mutex mutex;
    std::unordered_map<int, std::string> pathOf;
    std::unordered_map<std::string, int> watchOf;

    bool addWatch(const std::string& relative);
    void run();
    void take(const inotify_event& event, std::vector<FolderChange>& changes);
};

bool FolderWatch::Impl::addWatch(const std::string& relative)
{
    const std::string path = relative.empty() ? root : root + '/' + relative;
    // Under the lock: an event of the new watch, read at once, finds its folder.
    const std::lock_guard lock(mutex);
    const int wd = ::inotify_add_watch(inotify, path.c_str(), kMask);
    if (wd < 0)
        return false;
    // The same folder reached again (renamed within the tree): the newer path holds.
    const auto known = pathOf.find(wd);
    if (known != pathOf.end())
        watchOf.erase(known->second);
    pathOf[wd] = relative;
    watchOf[relative] = wd;
    return true;
}

void FolderWatch::Impl::take(const inotify_event& event, std::vector<FolderChange>& changes)
{
    if (event.mask & IN_Q_OVERFLOW) {
        changes.push_back({FolderChangeKind::LostTrack, {}});
        return;
    }
    std::string folder;
    {
        const std::lock_guard lock(mutex);
        const auto known = pathOf.find(event.wd);
        if (known == pathOf.end())
            return;
        folder = known->second;
        if (event.mask & IN_IGNORED) {
            // The watch has ended: its folder was deleted, or it was removed.
            watchOf.erase(known->second);
            pathOf.erase(known);
            return;
        }
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        changes.push_back({FolderChangeKind::FolderGone, folder});
        return;
    }
    std::string path = folder;
    if (event.len > 0 && event.name[0] != '\0')
        path = folder.empty() ? std::string(event.name) : folder + '/' + event.name;
    const auto kind = event.mask & IN_CREATE       ? FolderChangeKind::Created
                      : event.mask & IN_DELETE     ? FolderChangeKind::Deleted
                      : event.mask & IN_MOVED_FROM ? FolderChangeKind::RenamedFrom
                      : event.mask & IN_MOVED_TO   ? FolderChangeKind::RenamedTo
                      : event.mask & IN_ATTRIB     ? FolderChangeKind::Attributes
                                                   : FolderChangeKind::Written;
    // A write of many pieces is one change while nothing else comes between.
    const FolderChange change{kind, std::move(path)};
    if (kind == FolderChangeKind::Written && !changes.empty() && changes.back() == change)
        return;
    changes.push_back(change);
}

void FolderWatch::Impl::run()
{
    // Room for many events of the longest name at once.
    alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const ssize_t got = ::read(inotify, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return;
        }
        std::vector<FolderChange> changes;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            take(*event, changes);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        if (!changes.empty())
            report(changes);
    }
}

FolderWatch::FolderWatch(const std::string& root, Report report) : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    impl.report = std::move(report);
    impl.root = root;
    impl.inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl.inotify < 0)
        throw systemFileError(errno, root);
    impl.wake = ::eventfd(0, EFD_CLOEXEC);
    if (impl.wake < 0) {
        const int error = errno;
        ::close(impl.inotify);
        throw systemFileError(error, root);
    }
    if (!impl.addWatch({})) {
        const int error = errno;
        ::close(impl.wake);
        ::close(impl.inotify);
        throw systemFileError(error, root);
    }
    impl.thread = std::thread([&impl] { impl.run(); });
}

FolderWatch::~FolderWatch()
{
    const std::uint64_t one = 1;
    while (::write(m_impl->wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
    m_impl->thread.join();
    ::close(m_impl->wake);
    ::close(m_impl->inotify);
}

bool FolderWatch::add(const std::string& relative)
{
    return m_impl->addWatch(relative);
}

void FolderWatch::remove(const std::string& relative)
{
    const std::lock_guard lock(m_impl->mutex);
    const auto known = m_impl->watchOf.find(relative);
    if (known == m_impl->watchOf.end())
        return;
    ::inotify_rm_watch(m_impl->inotify, known->second);
    m_impl->pathOf.erase(known->second);
    m_impl->watchOf.erase(known);
}

} // namespace tavrel
