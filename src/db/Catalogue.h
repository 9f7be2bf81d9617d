// The catalogue file as the engine queries it, read once while unchanged and shared by every
// connection to it; and the read begun ahead, on a thread of its own, behind the splash.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <span>
#include <vector>

struct sqlite3;

namespace db {

// The catalogue file as the engine queries it: an in-memory snapshot with the text rules
// installed, table Ficha's text columns in the Spanish collation and an index that serves
// `order by Titulo`. This is the one way in for both formats: it checks the file (a plain,
// readable file of a format the layer knows), reads it as its own engine would (for SQLite,
// the committed state, whatever a writer left behind) and never writes. An unchanged file is
// read once; later opens share the snapshot. Handles are for one thread at a time: the
// thread that read the file hands its snapshot over whole.
class Catalogue
{
public:
    // What the file is, as far as a change to it can be seen without reading it: which file,
    // its size and times, and for SQLite the header's change counters and the state of its
    // WAL and rollback journal.
    struct Identity
    {
        struct Stamp
        {
            bool exists = false;
            dev_t device = 0;
            ino_t inode = 0;
            off_t size = 0;
            timespec modified{};
            timespec changed{};
            bool operator==(const Stamp &o) const;
        };
        Stamp file;
        QByteArray counters;
        Stamp wal;
        QByteArray walHeader;
        Stamp journal;
        bool operator==(const Identity &o) const = default;
    };

    // Throws orlaneva::Error naming the file (numbers and texts in db/Errors.h).
    static std::shared_ptr<const Catalogue> open(const QString &nativePath);
    // Begins reading the file on another thread, for an open to come: that open then takes
    // this read, waiting for it if need be, instead of reading the file again. Says nothing of
    // a failure: the open reports it, reading again unless the file is still as it was found.
    static void readAhead(const QString &nativePath) noexcept;
    // Reads of a file ended so far, on every thread, whether they made a snapshot or failed;
    // an open that finds its snapshot made, or takes a read begun ahead, adds none.
    static quint64 readsSoFar();

    // The snapshot a connection that follows the file last read from, for connections that
    // must see what that reading listed (see Connection::readAsListed).
    static void setListed(const std::shared_ptr<const Catalogue> &catalogue);
    static std::shared_ptr<const Catalogue> listed(const QString &nativePath);

    // readAt: when the file was probed, before it was read. heldTexts: bytes the handle keeps
    // unchanged while it lives, where statements may find texts (see heldTexts()).
    Catalogue(QString path, Identity identity, timespec readAt, std::shared_ptr<sqlite3> handle,
              std::vector<std::span<const char>> heldTexts = {});

    sqlite3 *handle() const { return m_handle.get(); }
    const QString &path() const { return m_path; }
    // Where the snapshot keeps texts of its own: a text a statement reads that lies within
    // stays there, unchanged, as long as this catalogue lives.
    const std::vector<std::span<const char>> &heldTexts() const { return m_heldTexts; }
    // Whether the file is still the one this snapshot was read from.
    bool isCurrent() const;

private:
    QString m_path;
    Identity m_identity;
    // Seconds: when the file was last found to be what was read (see isCurrent).
    mutable std::atomic<qint64> m_verifiedAt;
    std::shared_ptr<sqlite3> m_handle;
    std::vector<std::span<const char>> m_heldTexts;
};

// The snapshot's handle, as Catalogue::open gives it.
std::shared_ptr<sqlite3> openCatalogue(const QString &nativePath);

} // namespace db
