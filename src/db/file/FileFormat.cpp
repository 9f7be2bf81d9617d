// Telling a catalogue's format by its first bytes.
#include "db/file/FileFormat.h"

#include <QtEndian>

namespace db {

bool hasAt(QByteArrayView bytes, qsizetype offset, QByteArrayView text)
{
    return bytes.size() >= offset + text.size() && bytes.sliced(offset, text.size()) == text;
}

FileFormat detectFormat(const QByteArray &head)
{
    // Both signatures carry their terminating NUL: "SQLite format 3" followed by text is not
    // a database.
    if (hasAt(head, 0, QByteArrayView("SQLite format 3\0", 16)))
        return FileFormat::SQLite;
    if (hasAt(head, 4, QByteArrayView("Standard ACE DB\0", 16)))
        return FileFormat::Ace;
    if (hasAt(head, 0, QByteArrayView("\0\1\0\0", 4))
        && hasAt(head, 4, QByteArrayView("Standard Jet DB\0", 16)) && head.size() > 0x14) {
        switch (static_cast<quint8>(head.at(0x14))) {
        case 0:
            return FileFormat::Jet3;
        case 1:
            return FileFormat::Jet4;
        default:
            return FileFormat::Ace;
        }
    }
    return FileFormat::Unknown;
}

bool isTruncatedSqlite(const QByteArray &head, qint64 fileSize)
{
    if (head.size() < 100)
        return true;
    quint32 pageSize = qFromBigEndian<quint16>(head.constData() + 16);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return true;
    if (fileSize < pageSize || fileSize % pageSize != 0)
        return true;
    // The page count at offset 28 is only trusted when the change counter (24) matches the
    // version-valid-for number (92), as SQLite itself does.
    const quint32 pageCount = qFromBigEndian<quint32>(head.constData() + 28);
    if (pageCount != 0
        && qFromBigEndian<quint32>(head.constData() + 24)
            == qFromBigEndian<quint32>(head.constData() + 92))
        return fileSize < qint64(pageCount) * pageSize;
    return false;
}

} // namespace db
