// The in-memory overlay of one file seen through the read-only VFS.
#pragma once

#include <sqlite3.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>

namespace db::vfs {

// Written regions are kept in blocks of this size, copied from the real file on first write.
constexpr sqlite3_int64 kBlock = 4096;
// The first bytes of a file compared to tell it unchanged: a database header with its change
// counters, or a WAL header with its salts.
constexpr ssize_t kHeadSize = 100;

// One file name as SQLite sees it during a session: the real file, if there is one, seen
// through what SQLite wrote over it.
struct Shadow
{
    int fd = -1;
    int openError = 0; // why the real file could not be opened, when it exists
    bool regular = true;
    bool exists = false;
    sqlite3_int64 size = 0; // as SQLite sees it
    sqlite3_int64 realLimit = 0; // bytes below this not written over come from the real file
    std::map<sqlite3_int64, std::unique_ptr<char[]>> blocks;
    // The real file as first opened, to tell later whether anyone has written to it.
    struct stat opened
    {
    };
    char head[kHeadSize] = {};

    Shadow() = default;
    Shadow(const Shadow &) = delete;
    Shadow &operator=(const Shadow &) = delete;
    ~Shadow() { closeReal(); }

    void closeReal();
    void probe(const std::string &path);
    void readHead(char *out) const;
    bool unchanged() const;
    void remove();

    // Bytes [offset, offset + length) of what lies under the written blocks.
    int readReal(char *out, sqlite3_int64 length, sqlite3_int64 offset) const;
    int read(char *out, sqlite3_int64 length, sqlite3_int64 offset) const;
    // Throws std::bad_alloc.
    int write(const char *data, sqlite3_int64 length, sqlite3_int64 offset);
    void truncate(sqlite3_int64 length);
};

} // namespace db::vfs
