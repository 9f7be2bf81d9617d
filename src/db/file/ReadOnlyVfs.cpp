// A SQLite VFS that opens the real files read-only and keeps every write in memory.
#include "db/file/ReadOnlyVfs.h"

#include "db/file/ShadowFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

namespace db::vfs {

namespace {

struct File
{
    sqlite3_file base;
    Shadow *shadow;
    Shadow *owned; // a nameless temporary file belongs to its handle
    Session *session;
    char *deleteOnClose; // the name, for SQLITE_OPEN_DELETEONCLOSE
    bool mainDb;
    int lock;
};

Shadow &shadowOf(sqlite3_file *file)
{
    return *reinterpret_cast<File *>(file)->shadow;
}

int fileUnlock(sqlite3_file *file, int level);

int fileClose(sqlite3_file *file)
{
    auto *f = reinterpret_cast<File *>(file);
    fileUnlock(file, SQLITE_LOCK_NONE);
    if (f->deleteOnClose) {
        f->shadow->remove();
        sqlite3_free(f->deleteOnClose);
    }
    delete f->owned;
    f->shadow = f->owned = nullptr;
    f->deleteOnClose = nullptr;
    return SQLITE_OK;
}

int fileWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    try {
        return shadowOf(file).write(static_cast<const char *>(data), amount, offset);
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM; // never thrown through SQLite's C code
    }
}

// Byte ranges of SQLite's locks on a database file (see its os.h).
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

struct flock lockRange(short type, off_t start, off_t length)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return lock;
}

// F_SETLK of one range; true when granted, or when the file system keeps no locks.
bool setLock(int fd, short type, off_t start, off_t length, bool *busy)
{
    struct flock lock = lockRange(type, start, length);
    if (::fcntl(fd, F_SETLK, &lock) == 0)
        return true;
    *busy = errno == EAGAIN || errno == EACCES;
    return !*busy;
}

// A read lock, as any SQLite reader takes, keeps a writer in rollback mode from changing the
// database file while it is read. Every stronger lock is this session's own business: its
// writes never reach the file.
int fileLock(sqlite3_file *file, int level)
{
    auto *f = reinterpret_cast<File *>(file);
    if (level >= SQLITE_LOCK_SHARED && f->lock < SQLITE_LOCK_SHARED && f->mainDb
        && f->shadow->fd >= 0) {
        const int fd = f->shadow->fd;
        bool busy = false;
        if (!setLock(fd, F_RDLCK, kPendingByte, 1, &busy))
            return SQLITE_BUSY;
        const bool shared = setLock(fd, F_RDLCK, kSharedFirst, kSharedSize, &busy);
        setLock(fd, F_UNLCK, kPendingByte, 1, &busy);
        if (!shared)
            return SQLITE_BUSY;
    }
    f->lock = std::max(f->lock, level);
    return SQLITE_OK;
}

int fileUnlock(sqlite3_file *file, int level)
{
    auto *f = reinterpret_cast<File *>(file);
    if (level < SQLITE_LOCK_SHARED && f->lock >= SQLITE_LOCK_SHARED && f->mainDb
        && f->shadow->fd >= 0) {
        bool busy = false;
        setLock(f->shadow->fd, F_UNLCK, kSharedFirst, kSharedSize, &busy);
    }
    f->lock = std::min(f->lock, level);
    return SQLITE_OK;
}

// A writer at work holds the reserved lock: its journal is then not hot.
int fileCheckReservedLock(sqlite3_file *file, int *reserved)
{
    auto *f = reinterpret_cast<File *>(file);
    *reserved = 0;
    if (f->mainDb && f->shadow->fd >= 0) {
        struct flock lock = lockRange(F_WRLCK, kReservedByte, 1);
        if (::fcntl(f->shadow->fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK)
            *reserved = 1;
    }
    return SQLITE_OK;
}

// Version 1: no shared memory. Connections run in exclusive locking mode, so a WAL index is
// built in heap memory and no -shm file is ever looked for.
const sqlite3_io_methods kMethods = [] {
    sqlite3_io_methods m{};
    m.iVersion = 1;
    m.xClose = fileClose;
    m.xRead = [](sqlite3_file *file, void *out, int amount, sqlite3_int64 offset) {
        return shadowOf(file).read(static_cast<char *>(out), amount, offset);
    };
    m.xWrite = fileWrite;
    m.xTruncate = [](sqlite3_file *file, sqlite3_int64 size) {
        shadowOf(file).truncate(size);
        return SQLITE_OK;
    };
    m.xSync = [](sqlite3_file *, int) { return SQLITE_OK; };
    m.xFileSize = [](sqlite3_file *file, sqlite3_int64 *size) {
        *size = shadowOf(file).size;
        return SQLITE_OK;
    };
    m.xLock = fileLock;
    m.xUnlock = fileUnlock;
    m.xCheckReservedLock = fileCheckReservedLock;
    m.xFileControl = [](sqlite3_file *, int, void *) { return SQLITE_NOTFOUND; };
    m.xSectorSize = [](sqlite3_file *) { return 4096; };
    m.xDeviceCharacteristics = [](sqlite3_file *) { return SQLITE_IOCAP_POWERSAFE_OVERWRITE; };
    return m;
}();

sqlite3_vfs *base()
{
    static sqlite3_vfs *const unix = sqlite3_vfs_find(nullptr);
    return unix;
}

// Each session registers a VFS of its own, which carries it to every call.
Session *sessionOf(sqlite3_vfs *vfs)
{
    return static_cast<Session *>(vfs->pAppData);
}

int vfsOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *f = reinterpret_cast<File *>(file);
    *f = File{};
    Session *session = sessionOf(vfs);
    Shadow *shadow = nullptr;
    if (!name) {
        f->owned = new (std::nothrow) Shadow;
        if (!f->owned)
            return SQLITE_NOMEM;
        f->owned->exists = true;
        shadow = f->owned;
    } else {
        shadow = session->shadow(name);
        if (!shadow)
            return SQLITE_NOMEM;
        session->lastOpenError = shadow->openError;
        if (shadow->exists && (shadow->openError || !shadow->regular))
            return SQLITE_CANTOPEN;
        if (!shadow->exists) {
            session->lastOpenError = ENOENT;
            if (!(flags & SQLITE_OPEN_CREATE))
                return SQLITE_CANTOPEN;
            session->lastOpenError = 0;
            shadow->exists = true;
        }
        f->mainDb = flags & SQLITE_OPEN_MAIN_DB;
        if (f->mainDb && shadow->fd >= 0) {
            struct stat st;
            if (::fstat(shadow->fd, &st) == 0)
                session->database = st;
        }
        if (flags & SQLITE_OPEN_DELETEONCLOSE) {
            f->deleteOnClose = sqlite3_mprintf("%s", name);
            if (!f->deleteOnClose)
                return SQLITE_NOMEM;
        }
    }
    f->shadow = shadow;
    f->session = session;
    f->base.pMethods = &kMethods;
    if (outFlags)
        *outFlags = flags & ~SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs *vfs, const char *name, int)
{
    if (Shadow *shadow = sessionOf(vfs)->shadow(name))
        shadow->remove();
    return SQLITE_OK;
}

int vfsAccess(sqlite3_vfs *vfs, const char *name, int flags, int *result)
{
    *result = 0;
    const Shadow *shadow = sessionOf(vfs)->shadow(name);
    if (!shadow)
        return SQLITE_IOERR_NOMEM;
    // As the unix VFS answers: an empty regular file does not exist.
    if (flags == SQLITE_ACCESS_EXISTS)
        *result = shadow->exists && (!shadow->regular || shadow->size > 0);
    else
        *result = shadow->exists;
    return SQLITE_OK;
}

int vfsGetLastError(sqlite3_vfs *vfs, int, char *)
{
    return sessionOf(vfs)->lastOpenError;
}

} // namespace

Session::Session() : m_vfs(std::make_unique<sqlite3_vfs>())
{
    static std::atomic<unsigned> made{0};
    m_name = "orlaneva-readonly-" + std::to_string(made++);
    sqlite3_vfs &v = *m_vfs;
    v.iVersion = 2;
    v.szOsFile = int(sizeof(File));
    // The unix VFS allows 512 bytes, where the system allows PATH_MAX: a program folder of 600
    // characters could not be opened. Its full-path step honours the length it is given.
    v.mxPathname = std::max(base()->mxPathname, PATH_MAX);
    v.zName = m_name.c_str();
    v.pAppData = this;
    v.xOpen = vfsOpen;
    v.xDelete = vfsDelete;
    v.xAccess = vfsAccess;
    // Whatever needs no file goes to the unix VFS; extensions are never loaded.
    v.xFullPathname = [](sqlite3_vfs *, const char *name, int size, char *out) {
        return base()->xFullPathname(base(), name, size, out);
    };
    v.xDlOpen = [](sqlite3_vfs *, const char *) -> void * { return nullptr; };
    v.xDlError = [](sqlite3_vfs *, int size, char *out) {
        sqlite3_snprintf(size, out, "extensions are not loaded");
    };
    v.xDlSym = [](sqlite3_vfs *, void *, const char *) -> void (*)() { return nullptr; };
    v.xDlClose = [](sqlite3_vfs *, void *) {};
    v.xRandomness
        = [](sqlite3_vfs *, int size, char *out) { return base()->xRandomness(base(), size, out); };
    v.xSleep = [](sqlite3_vfs *, int microseconds) { return base()->xSleep(base(), microseconds); };
    v.xCurrentTime = [](sqlite3_vfs *, double *now) { return base()->xCurrentTime(base(), now); };
    v.xGetLastError = vfsGetLastError;
    v.xCurrentTimeInt64
        = [](sqlite3_vfs *, sqlite3_int64 *now) { return base()->xCurrentTimeInt64(base(), now); };
    sqlite3_vfs_register(m_vfs.get(), 0);
}

Session::~Session()
{
    sqlite3_vfs_unregister(m_vfs.get());
}

bool Session::unchanged() const
{
    return std::all_of(m_files.begin(), m_files.end(),
                       [](const auto &entry) { return entry.second->unchanged(); });
}

const char *Session::vfsName() const
{
    return m_name.c_str();
}

Shadow *Session::shadow(const char *path) noexcept
{
    // Called from SQLite's C code: running out of memory is told by null, never thrown.
    try {
        const std::string name(path);
        if (const auto found = m_files.find(name); found != m_files.end())
            return found->second.get();
        auto shadow = std::make_unique<Shadow>();
        shadow->probe(name);
        return m_files.emplace(name, std::move(shadow)).first->second.get();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

} // namespace db::vfs