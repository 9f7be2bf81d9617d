// The one way in to a catalogue file for both formats: the checks, the snapshot cache and the
// read begun ahead. Threads: the read-ahead's thread reads a file while the window's waits or
// goes on; the cache is shared under its mutex.
#include "db/Catalogue.h"

#include "db/Errors.h"
#include "db/cards/CardSchema.h"
#include "db/file/FileFormat.h"
#include "db/file/FileIdentity.h"
#include "db/file/SqliteSnapshot.h"
#include "db/jet/JetSnapshot.h"
#include "db/util/Sqlite.h"

#include <QFile>
#include <QStringList>

#include <atomic>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace db {

using sqlite::quoted;

namespace {

// What a read begun ahead of its open came to.
struct EarlyRead
{
    std::shared_ptr<const Catalogue> catalogue;
    std::exception_ptr failure;
    // The file as its last probe found it: a failure of an unchanged file stands.
    std::optional<Catalogue::Identity> found;
};

struct Pending
{
    QString path;
    std::shared_future<EarlyRead> read;
};

struct Cache
{
    std::mutex mutex;
    // A few recent catalogues; the program itself only ever opens one.
    std::deque<std::shared_ptr<const Catalogue>> recent;
    std::deque<std::shared_ptr<const Catalogue>> listed;
    // Last, so that it goes first: a read still under way at exit is waited for here and ends
    // into the lists above. An unfinished read's future blocks as it goes: never under the
    // mutex, which that read needs to end.
    std::vector<Pending> pending;
};

Cache &cache()
{
    static Cache c;
    return c;
}

constexpr std::size_t kCacheSize = 4;

std::atomic<quint64> g_reads{0};

// Counts a read of the file as it ends, however it ends.
struct CountedRead
{
    CountedRead() = default;
    CountedRead(const CountedRead &) = delete;
    CountedRead &operator=(const CountedRead &) = delete;
    ~CountedRead() { ++g_reads; }
};

void remember(std::deque<std::shared_ptr<const Catalogue>> &list,
              const std::shared_ptr<const Catalogue> &catalogue)
{
    std::erase_if(list, [&](const auto &c) { return c->path() == catalogue->path(); });
    list.push_front(catalogue);
    if (list.size() > kCacheSize)
        list.pop_back();
}

} // namespace

Catalogue::Catalogue(QString path, Identity identity, timespec readAt,
                     std::shared_ptr<sqlite3> handle, std::vector<std::span<const char>> heldTexts)
    : m_path(std::move(path)),
      m_identity(std::move(identity)),
      m_verifiedAt(readAt.tv_sec),
      m_handle(std::move(handle)),
      m_heldTexts(std::move(heldTexts))
{ }

bool Catalogue::isCurrent() const
{
    // As git judges its index: a file whose times are unchanged and were already well in the
    // past when it was read cannot have been written since without its times moving; only
    // a file written in the moment it was read needs its header compared.
    const qint64 verified = m_verifiedAt.load();
    const auto settled = [verified](const Identity::Stamp &now, const Identity::Stamp &then) {
        constexpr qint64 kTimeGrain = 2; // seconds; coarser than any file system's clock
        return now == then
            && (!then.exists
                || (then.changed.tv_sec + kTimeGrain < verified
                    && then.modified.tv_sec + kTimeGrain < verified));
    };
    const QByteArray encoded = QFile::encodeName(m_path);
    if (settled(stampOf(encoded), m_identity.file)
        && (m_identity.counters.isEmpty()
            || (settled(stampOf(encoded + "-wal"), m_identity.wal)
                && stampOf(encoded + "-journal") == m_identity.journal)))
        return true;
    try {
        const Probe p = probe(m_path, encoded);
        if (!(p.identity == m_identity))
            return false;
        // What was read is still there now: later writes will move the times past this.
        m_verifiedAt.store(p.at.tv_sec);
        return true;
    } catch (const orlaneva::Error &) {
        return false;
    }
}

namespace {

// found: the file as the last probe found it, when the probe succeeded.
std::shared_ptr<const Catalogue> openNow(const QString &nativePath,
                                         std::optional<Catalogue::Identity> *found)
{
    const QByteArray encoded = QFile::encodeName(nativePath);
    try {
        // A file replaced while it is read is read again, as it now is.
        for (int attempt = 0;; ++attempt) {
            std::shared_ptr<const Catalogue> known;
            {
                Cache &c = cache();
                const std::lock_guard lock(c.mutex);
                for (const auto &entry : c.recent) {
                    if (entry->path() == nativePath)
                        known = entry;
                }
            }
            // The checks, too, hold for an unchanged file: any change of mode, owner or
            // name would have moved its times or its identity.
            if (known && known->isCurrent())
                return known;
            const CountedRead counted;
            Probe p = probe(nativePath, encoded);
            if (found)
                *found = p.identity;

            std::shared_ptr<sqlite3> handle;
            std::vector<std::span<const char>> heldTexts;
            switch (p.format) {
            case FileFormat::Unknown:
                throw errors::error(errors::notCatalogue, nativePath,
                                    p.identity.file.size == 0
                                        ? QStringLiteral("el archivo está vacío")
                                        : QStringLiteral("no es una base de datos"));
            case FileFormat::Jet3:
            case FileFormat::Jet4:
            case FileFormat::Ace:
                handle = jet::readSnapshot(nativePath, &heldTexts);
                break;
            case FileFormat::SQLite: {
                // With a journal or a WAL beside it, the file alone may look short; SQLite
                // itself then judges it.
                if (!p.identity.wal.exists && !p.identity.journal.exists
                    && isTruncatedSqlite(p.head, p.identity.file.size))
                    throw errors::error(errors::notCatalogue, nativePath,
                                        QStringLiteral("el archivo está incompleto o dañado"));
                struct stat read;
                handle = sqlite::readSnapshot(nativePath, encoded, &read, &heldTexts);
                if (!sameFile(p.identity.file, read) && attempt < 2)
                    continue;
                break;
            }
            }
            auto catalogue = std::make_shared<const Catalogue>(nativePath, std::move(p.identity),
                                                               p.at, handle, std::move(heldTexts));
            Cache &c = cache();
            const std::lock_guard lock(c.mutex);
            remember(c.recent, catalogue);
            return catalogue;
        }
    } catch (const std::bad_alloc &) {
        throw errors::error(errors::outOfMemory, nativePath);
    }
}

// The read begun ahead for this file, once it has ended; none when there was none.
std::optional<EarlyRead> awaitEarlyRead(const QString &nativePath)
{
    Cache &c = cache();
    std::shared_future<EarlyRead> read;
    {
        const std::lock_guard lock(c.mutex);
        for (const Pending &p : c.pending) {
            if (p.path == nativePath)
                read = p.read;
        }
    }
    if (!read.valid())
        return std::nullopt;
    EarlyRead result = read.get();
    const std::lock_guard lock(c.mutex);
    std::erase_if(c.pending, [&](const Pending &p) {
        return p.path == nativePath
            && p.read.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    return result;
}

EarlyRead readEarly(const QString &nativePath)
{
    EarlyRead read;
    try {
        read.catalogue = openNow(nativePath, &read.found);
    } catch (...) {
        read.failure = std::current_exception();
    }
    return read;
}

bool stillAsFound(const QString &nativePath, const Catalogue::Identity &found)
{
    try {
        return probe(nativePath, QFile::encodeName(nativePath)).identity == found;
    } catch (const orlaneva::Error &) {
        return false;
    }
}

} // namespace

std::shared_ptr<const Catalogue> Catalogue::open(const QString &nativePath)
{
    if (const std::optional<EarlyRead> early = awaitEarlyRead(nativePath)) {
        if (early->catalogue && early->catalogue->isCurrent())
            return early->catalogue;
        // Reading it again would only fail again, after as long (up to the time limit).
        if (early->failure && early->found && stillAsFound(nativePath, *early->found))
            std::rethrow_exception(early->failure);
    }
    return openNow(nativePath, nullptr);
}

void Catalogue::readAhead(const QString &nativePath) noexcept
{
    try {
        Cache &c = cache();
        const std::lock_guard lock(c.mutex);
        for (const Pending &p : c.pending) {
            if (p.path == nativePath)
                return;
        }
        // Room first: once the thread runs, nothing here may throw and drop its future.
        c.pending.reserve(c.pending.size() + 1);
        std::shared_future<EarlyRead> read
            = std::async(std::launch::async, readEarly, nativePath).share();
        c.pending.push_back({nativePath, std::move(read)});
    } catch (...) {
        // No thread to spare: the open reads the file itself.
    }
}

quint64 Catalogue::readsSoFar()
{
    return g_reads.load();
}

void Catalogue::setListed(const std::shared_ptr<const Catalogue> &catalogue)
{
    Cache &c = cache();
    const std::lock_guard lock(c.mutex);
    if (c.listed.empty() || c.listed.front() != catalogue)
        remember(c.listed, catalogue);
}

std::shared_ptr<const Catalogue> Catalogue::listed(const QString &nativePath)
{
    Cache &c = cache();
    const std::lock_guard lock(c.mutex);
    for (const auto &entry : c.listed) {
        if (entry->path() == nativePath)
            return entry;
    }
    return nullptr;
}

std::shared_ptr<sqlite3> openCatalogue(const QString &nativePath)
{
    std::shared_ptr<const Catalogue> catalogue = Catalogue::open(nativePath);
    // The handle keeps its catalogue alive.
    return std::shared_ptr<sqlite3>(catalogue, catalogue->handle());
}

} // namespace db