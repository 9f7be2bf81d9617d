// A file as SQLite sees it through the read-only VFS: the real bytes, overlaid by its writes.
#include "db/file/ShadowFile.h"

#include "db/file/ReadAt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace db::vfs {

void Shadow::closeReal()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Opens the real file read-only and records what it is; meant for a fresh Shadow, as it overwrites
// fd without closing it. A missing file or missing directory counts as absent, while any other
// failure (permission, too many open files) means the name exists but cannot be read, and its
// errno is kept.
void Shadow::probe(const std::string &path)
{
    // Non-blocking, so that a FIFO in the file's place never stalls the open.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        exists = errno != ENOENT && errno != ENOTDIR;
        openError = exists ? errno : 0;
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        openError = errno;
        exists = true;
        closeReal();
        return;
    }
    exists = true;
    // A non-regular file is closed at once and keeps size 0, so only regular files ever supply
    // bytes.
    regular = S_ISREG(st.st_mode);
    if (!regular) {
        closeReal();
        return;
    }
    // size and realLimit start at the real length, and the stat and head are kept for unchanged()
    // to compare against later.
    size = realLimit = st.st_size;
    opened = st;
    readHead(head);
}

void Shadow::readHead(char *out) const
{
    // A failed read counts as zero bytes and a short one is zero-padded, so a 40-byte file yields
    // 60 trailing zeros, the same on every call.
    const qint64 n = std::max<qint64>(readAt(fd, out, kHeadSize, 0), 0);
    std::memset(out + n, 0, size_t(kHeadSize - n));
}

bool Shadow::unchanged() const
{
    // A name with no real file open (absent, non-regular or removed) has nothing that could
    // change.
    if (fd < 0)
        return true;
    struct stat now;
    char headNow[kHeadSize];
    if (::fstat(fd, &now) != 0)
        return false;
    readHead(headNow);
    const auto same = [](const timespec &a, const timespec &b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    // A file renamed over or deleted keeps its bytes, though its change time moves with
    // its link count; with no name left, only a writer that already had it open could
    // change it, and that moves its modification time.
    return now.st_size == opened.st_size && same(now.st_mtim, opened.st_mtim)
        && (same(now.st_ctim, opened.st_ctim) || now.st_nlink == 0)
        && std::memcmp(headNow, head, kHeadSize) == 0;
}

void Shadow::remove()
{
    // Leaves the name as a fresh absent file: with fd closed, later writes start from zeros.
    closeReal();
    blocks.clear();
    exists = false;
    openError = 0;
    regular = true;
    size = realLimit = 0;
}

int Shadow::readReal(char *out, sqlite3_int64 length, sqlite3_int64 offset) const
{
    // Only bytes below realLimit come from the file: with realLimit 5000, offset 4096 and length
    // 4096, 904 bytes are read and the rest zeroed.
    const sqlite3_int64 fromFile = std::clamp<sqlite3_int64>(realLimit - offset, 0, length);
    const qint64 done = fd >= 0 ? readAt(fd, out, fromFile, offset) : 0;
    if (done < 0)
        return SQLITE_IOERR_READ;
    // Short when the file shrank under us: what is gone reads as zeros.
    std::memset(out + done, 0, size_t(length - done));
    return SQLITE_OK;
}

int Shadow::read(char *out, sqlite3_int64 length, sqlite3_int64 offset) const
{
    // With size 6000, offset 4096 and length 4096, available is 1904; the tail stays zero and
    // SQLite gets SHORT_READ.
    const sqlite3_int64 available = std::clamp<sqlite3_int64>(size - offset, 0, length);
    std::memset(out + available, 0, size_t(length - available));
    if (blocks.empty()) {
        if (const int rc = readReal(out, available, offset); rc != SQLITE_OK)
            return rc;
    } else {
        // Each chunk stays inside one block and is taken from the written block if there is one,
        // otherwise from the real file.
        for (sqlite3_int64 at = offset, end = offset + available; at < end;) {
            const sqlite3_int64 index = at / kBlock;
            const sqlite3_int64 within = at % kBlock;
            const sqlite3_int64 chunk = std::min(end - at, kBlock - within);
            if (const auto found = blocks.find(index); found != blocks.end()) {
                std::memcpy(out + (at - offset), found->second.get() + within, size_t(chunk));
            } else if (const int rc = readReal(out + (at - offset), chunk, at); rc != SQLITE_OK) {
                return rc;
            }
            at += chunk;
        }
    }
    return available < length ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int Shadow::write(const char *data, sqlite3_int64 length, sqlite3_int64 offset)
{
    for (sqlite3_int64 at = offset, end = offset + length; at < end;) {
        const sqlite3_int64 index = at / kBlock;
        const sqlite3_int64 within = at % kBlock;
        const sqlite3_int64 chunk = std::min(end - at, kBlock - within);
        auto found = blocks.find(index);
        // A block is filled from the real file before its first write, so a partial write keeps
        // the bytes around it.
        if (found == blocks.end()) {
            std::unique_ptr<char[]> block(new char[kBlock]);
            if (const int rc = readReal(block.get(), kBlock, index * kBlock); rc != SQLITE_OK)
                return rc;
            found = blocks.emplace(index, std::move(block)).first;
        }
        std::memcpy(found->second.get() + within, data + (at - offset), size_t(chunk));
        at += chunk;
    }
    // Writing past the end leaves a gap that reads as zeros.
    size = std::max(size, offset + length);
    return SQLITE_OK;
}

void Shadow::truncate(sqlite3_int64 length)
{
    if (length < size) {
        // Lowering realLimit keeps real bytes past the cut from reappearing if the file grows
        // again; with length 5000, blocks from index 2 are dropped and block 1 is zeroed from byte
        // 904.
        realLimit = std::min(realLimit, length);
        blocks.erase(blocks.lower_bound((length + kBlock - 1) / kBlock), blocks.end());
        if (const auto last = blocks.find(length / kBlock); last != blocks.end())
            std::memset(last->second.get() + length % kBlock, 0, size_t(kBlock - length % kBlock));
    }
    // Growing only raises size; the new bytes read as zeros.
    size = length;
}

} // namespace db::vfs
