// A SQLite VFS through which a catalogue is read as a writer would see it, writing nothing.
#pragma once

#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3_vfs;

namespace db::vfs {

struct Shadow;

// SQLite opens a catalogue through this VFS as a writer would: it replays a hot journal, reads
// the WAL and builds its index, and may checkpoint or delete files. The real files are only
// ever opened read-only; whatever SQLite writes, truncates, creates or deletes lives in the
// session's memory and is gone with it. Files that are not regular files are refused.
//
// A connection opened with a session's vfsName() sees only that session's files; the session
// must outlive it, and serves one thread at a time. A session may be kept after its
// connection closed: a later connection in it reads the very state the first one read, from
// the same files even if others have since taken their names, as long as unchanged() holds.
class Session
{
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Whether every real file the session has open is as it was when first opened: same
    // size, times and first bytes.
    bool unchanged() const;

    // The name to hand to sqlite3_open_v2.
    const char *vfsName() const;

    // What the database file was when SQLite opened it (its identity); none before.
    std::optional<struct stat> database;

    // Internal to the VFS.
    // The file of that name as the session sees it, probed when first named.
    Shadow *shadow(const char *path) noexcept;
    // Why the last open of a real file failed, for SQLite's sqlite3_system_errno: the
    // system's reason (too many open files, a failing disk) reaches the user's message.
    int lastOpenError = 0;

private:
    std::map<std::string, std::unique_ptr<Shadow>> m_files;
    std::string m_name;
    std::unique_ptr<sqlite3_vfs> m_vfs;
};

} // namespace db::vfs
