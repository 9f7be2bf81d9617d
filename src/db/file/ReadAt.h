// Reading a file's bytes at an offset, whole, whatever signals interrupt the reading.
#pragma once

#include <QtGlobal>

#include <cerrno>
#include <unistd.h>

namespace db {

// Reads up to size bytes at offset, fewer only at the end of the file; -1 on a read error.
inline qint64 readAt(int fd, char *buffer, qint64 size, off_t offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, std::size_t(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace db
