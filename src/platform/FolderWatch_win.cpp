#include "platform/FileError.h"
#include "platform/FolderWatch.h"
#include "platform/WideText.h"

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <thread>
#include <windows.h>

// One ReadDirectoryChangesW over the root's whole subtree, on a handle that shares reading,
// writing and deletion: the watch holds no folder against being deleted or renamed (a watch per
// folder, as FindFirstChangeNotification gives, would). A folder reached through a link to
// outside the root is outside that subtree and gets a subtree watch of its own. The system
// reports an attribute change as a modification, so Written stands for both here.

namespace tavrel {

namespace {

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                          FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD kBufferBytes = 64 * 1024;
// The completion key that stops the thread; the others are the watches.
constexpr ULONG_PTR kStopKey = 0;

std::wstring folded(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// The folder's own path, links resolved, in one letter case, ending with a separator.
std::wstring realPathOf(HANDLE folder)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length + 1);
    }
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    return folded(std::move(path));
}

} // namespace

struct FolderWatch::Impl
{
    struct Watch
    {
        HANDLE folder = INVALID_HANDLE_VALUE;
        std::string prefix; // where the walk reached it, "" for the root
        std::wstring real;
        OVERLAPPED overlapped{};
        // DWORD-aligned, as the system writes its records there.
        std::unique_ptr<DWORD[]> buffer{new DWORD[kBufferBytes / sizeof(DWORD)]};
        bool pending = false;
        bool closing = false;
    };

    Report report;
    std::string root;
    HANDLE port = nullptr;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::unique_ptr<Watch>> watches; // the root's first

    // Opens a folder to watch: every sharing, so that it can go while watched.
    static HANDLE openFolder(const std::string& path);
    // Starts the next read of the watch's changes; false when the folder is gone.
    static bool startRead(Watch& watch);
    std::unique_ptr<Watch> start(HANDLE folder, const std::string& prefix, DWORD* error);
    void run();
    void stop();
    void take(const Watch& watch, const char* records, DWORD bytes,
              std::vector<FolderChange>& changes) const;
};

HANDLE FolderWatch::Impl::openFolder(const std::string& path)
{
    return ::CreateFileW(win::widen(path).c_str(), FILE_LIST_DIRECTORY,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
}

bool FolderWatch::Impl::startRead(Watch& watch)
{
    watch.overlapped = OVERLAPPED{};
    watch.pending = ::ReadDirectoryChangesW(watch.folder, watch.buffer.get(), kBufferBytes, TRUE,
                                            kFilter, nullptr, &watch.overlapped, nullptr) != 0;
    return watch.pending;
}

std::unique_ptr<FolderWatch::Impl::Watch>
FolderWatch::Impl::start(HANDLE folder, const std::string& prefix, DWORD* error)
{
    auto watch = std::make_unique<Watch>();
    watch->folder = folder;
    watch->prefix = prefix;
    watch->real = realPathOf(folder);
    if (!::CreateIoCompletionPort(folder, port, reinterpret_cast<ULONG_PTR>(watch.get()), 0) ||
        !startRead(*watch)) {
        *error = ::GetLastError();
        ::CloseHandle(folder);
        return nullptr;
    }
    return watch;
}

void FolderWatch::Impl::take(const Watch& watch, const char* records, DWORD bytes,
                             std::vector<FolderChange>& changes) const
{
    for (DWORD at = 0; at < bytes;) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(records + at);
        std::string name = win::narrow(
            std::wstring_view(record->FileName, record->FileNameLength / sizeof(wchar_t)));
        std::replace(name.begin(), name.end(), '\\', '/');
        std::string path = watch.prefix.empty() ? std::move(name) : watch.prefix + '/' + name;
        FolderChangeKind kind = FolderChangeKind::Written;
        switch (record->Action) {
        case FILE_ACTION_ADDED:
            kind = FolderChangeKind::Created;
            break;
        case FILE_ACTION_REMOVED:
            kind = FolderChangeKind::Deleted;
            break;
        case FILE_ACTION_RENAMED_OLD_NAME:
            kind = FolderChangeKind::RenamedFrom;
            break;
        case FILE_ACTION_RENAMED_NEW_NAME:
            kind = FolderChangeKind::RenamedTo;
            break;
        default:
            break;
        }
        FolderChange change{kind, std::move(path)};
        if (kind != FolderChangeKind::Written || changes.empty() || !(changes.back() == change))
            changes.push_back(std::move(change));
        if (record->NextEntryOffset == 0)
            break;
        at += record->NextEntryOffset;
    }
}

void FolderWatch::Impl::run()
{
    std::vector<char> copy(kBufferBytes);
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = ::GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, INFINITE);
        if (!overlapped) {
            if (!ok || key == kStopKey)
                return stop();
            continue;
        }
        const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        auto* watch = reinterpret_cast<Watch*>(key);
        std::vector<FolderChange> changes;
        {
            const std::lock_guard lock(mutex);
            watch->pending = false;
            if (watch->closing) {
                ::CloseHandle(watch->folder);
                std::erase_if(watches, [watch](const auto& held) { return held.get() == watch; });
                continue;
            }
            // The records are taken out before the next read may write over them.
            const bool lost =
                error == ERROR_NOTIFY_ENUM_DIR || (error == ERROR_SUCCESS && bytes == 0);
            if (error == ERROR_SUCCESS && bytes > 0)
                std::copy_n(reinterpret_cast<const char*>(watch->buffer.get()), bytes, copy.data());
            const bool gone = (error != ERROR_SUCCESS && !lost) || !startRead(*watch);
            if (lost)
                changes.push_back({FolderChangeKind::LostTrack, {}});
            else if (error == ERROR_SUCCESS)
                take(*watch, copy.data(), bytes, changes);
            if (gone) {
                // Deleted or renamed away: the handle goes, and with it what held the folder.
                changes.push_back({FolderChangeKind::FolderGone, watch->prefix});
                ::CloseHandle(watch->folder);
                if (watch != watches.front().get())
                    std::erase_if(watches,
                                  [watch](const auto& held) { return held.get() == watch; });
                else
                    watch->folder = INVALID_HANDLE_VALUE;
            }
        }
        if (!changes.empty())
            report(changes);
    }
}

void FolderWatch::Impl::stop()
{
    // Every read cancelled and its end taken in, before the buffers and handles go.
    std::unique_lock lock(mutex);
    for (const auto& watch : watches) {
        if (watch->pending)
            ::CancelIoEx(watch->folder, &watch->overlapped);
    }
    const auto anyPending = [this] {
        return std::any_of(watches.begin(), watches.end(),
                           [](const auto& watch) { return watch->pending; });
    };
    while (anyPending()) {
        lock.unlock();
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        ::GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, INFINITE);
        lock.lock();
        if (overlapped)
            reinterpret_cast<Watch*>(key)->pending = false;
    }
}

FolderWatch::FolderWatch(const std::string& root, Report report) : m_impl(std::make_unique<Impl>())
{
    Impl& impl = *m_impl;
    impl.report = std::move(report);
    impl.root = root;
    impl.port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (!impl.port)
        throw systemFileError(static_cast<int>(::GetLastError()), root);
    const HANDLE folder = Impl::openFolder(root);
    DWORD error = ::GetLastError();
    std::unique_ptr<Impl::Watch> watch;
    if (folder != INVALID_HANDLE_VALUE)
        watch = impl.start(folder, {}, &error);
    if (!watch) {
        ::CloseHandle(impl.port);
        throw systemFileError(static_cast<int>(error), root);
    }
    impl.watches.push_back(std::move(watch));
    impl.thread = std::thread([&impl] { impl.run(); });
}

FolderWatch::~FolderWatch()
{
    ::PostQueuedCompletionStatus(m_impl->port, 0, kStopKey, nullptr);
    m_impl->thread.join();
    for (const auto& watch : m_impl->watches) {
        if (watch->folder != INVALID_HANDLE_VALUE)
            ::CloseHandle(watch->folder);
    }
    ::CloseHandle(m_impl->port);
}

bool FolderWatch::add(const std::string& relative)
{
    if (relative.empty())
        return true;
    Impl& impl = *m_impl;
    const HANDLE folder = Impl::openFolder(impl.root + '/' + relative);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring real = realPathOf(folder);
    const std::lock_guard lock(impl.mutex);
    // Inside a folder watched with its subtree, as every folder not reached through a link is.
    for (const auto& watch : impl.watches) {
        if (!watch->closing && watch->folder != INVALID_HANDLE_VALUE && !real.empty() &&
            real.starts_with(watch->real)) {
            ::CloseHandle(folder);
            return true;
        }
    }
    DWORD error = 0;
    auto watch = impl.start(folder, relative, &error);
    if (!watch)
        return false;
    impl.watches.push_back(std::move(watch));
    return true;
}

void FolderWatch::remove(const std::string& relative)
{
    Impl& impl = *m_impl;
    const std::lock_guard lock(impl.mutex);
    for (std::size_t i = 1; i < impl.watches.size(); ++i) {
        Impl::Watch& watch = *impl.watches[i];
        if (watch.prefix != relative || watch.closing)
            continue;
        // The thread closes it when the cancelled read comes back.
        watch.closing = true;
        if (watch.pending)
            ::CancelIoEx(watch.folder, &watch.overlapped);
        else {
            ::CloseHandle(watch.folder);
            impl.watches.erase(impl.watches.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

} // namespace tavrel
