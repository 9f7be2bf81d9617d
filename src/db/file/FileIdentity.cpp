// Probing a catalogue file before it is read: which file, its size and times, its first bytes
// and, for SQLite, its WAL and journal.
#include "db/file/FileIdentity.h"

#include "db/Errors.h"
#include "db/file/ReadAt.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace db {

namespace {

// Closes the descriptor on every way out.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

// Static, not in the unnamed namespace: the helpers there call both overloads.
static Catalogue::Identity::Stamp stampOf(const struct stat &st)
{
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

Catalogue::Identity::Stamp stampOf(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return {};
    return stampOf(st);
}

namespace {

// The first bytes of the file at path, without blocking on what is not a plain file.
QByteArray headOf(const QByteArray &path, qint64 size)
{
    const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    QByteArray head(size, Qt::Uninitialized);
    const qint64 n = readAt(fd.get(), head.data(), size, 0);
    head.truncate(std::max<qint64>(n, 0));
    return head;
}

// What a SQLite file's identity adds: the change counters of its header and the state of
// the files beside it, which a writer changes without touching the database file itself.
void addSqliteState(Catalogue::Identity &identity, const QByteArray &head,
                    const QByteArray &encoded)
{
    if (head.size() >= 96)
        identity.counters = head.mid(24, 4) + head.mid(92, 4);
    identity.wal = stampOf(encoded + "-wal");
    if (identity.wal.exists)
        identity.walHeader = headOf(encoded + "-wal", 32);
    identity.journal = stampOf(encoded + "-journal");
}

} // namespace

// Throws the error that fits when the file cannot be probed.
Probe probe(const QString &path, const QByteArray &encoded)
{
    if (path.isEmpty())
        throw errors::error(errors::fileNotFound, path);
    // Non-blocking: a FIFO in the catalogue's place is refused, never waited on.
    const FileDescriptor fd(
        ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (fd.get() < 0) {
        const int error = errno;
        if (error != ENOENT && ::stat(encoded.constData(), &st) == 0 && !S_ISREG(st.st_mode)
            && !S_ISDIR(st.st_mode))
            throw errors::error(errors::notCatalogue, path,
                                QStringLiteral("no es un archivo normal"));
        throw errors::cannotOpen(path, error);
    }
    if (::fstat(fd.get(), &st) != 0)
        throw errors::cannotOpen(path, errno);
    if (S_ISDIR(st.st_mode))
        throw errors::error(errors::isFolder, path);
    if (!S_ISREG(st.st_mode))
        throw errors::error(errors::notCatalogue, path, QStringLiteral("no es un archivo normal"));

    Probe p;
    ::clock_gettime(CLOCK_REALTIME, &p.at);
    p.identity.file = stampOf(st);
    p.head = QByteArray(kFormatProbeSize, Qt::Uninitialized);
    const qint64 n = readAt(fd.get(), p.head.data(), p.head.size(), 0);
    if (n < 0)
        throw errors::cannotOpen(path, errno);
    p.head.truncate(n);
    p.format = detectFormat(p.head);
    if (p.format == FileFormat::SQLite)
        addSqliteState(p.identity, p.head, encoded);
    return p;
}

bool sameFile(const Catalogue::Identity::Stamp &a, const struct stat &b)
{
    return a.device == b.st_dev && a.inode == b.st_ino && a.size == b.st_size
        && a.modified.tv_sec == b.st_mtim.tv_sec && a.modified.tv_nsec == b.st_mtim.tv_nsec;
}

bool Catalogue::Identity::Stamp::operator==(const Stamp &o) const
{
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size
        && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
        && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

} // namespace db
