// What a file is before it is read, so that an unchanged file is not read again.
#pragma once

#include "db/Catalogue.h"
#include "db/file/FileFormat.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <ctime>

namespace db {

// The file, opened for the checks; what it is and how it begins.
struct Probe
{
    timespec at{};
    Catalogue::Identity identity;
    QByteArray head;
    FileFormat format = FileFormat::Unknown;
};

// Throws the error that fits when the file cannot be probed.
Probe probe(const QString &path, const QByteArray &encoded);

// The file at path as it stands now; not existing is a stamp of its own.
Catalogue::Identity::Stamp stampOf(const QByteArray &path);

bool sameFile(const Catalogue::Identity::Stamp &a, const struct stat &b);

} // namespace db
