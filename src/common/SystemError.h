/*
 * Turns an errno value into a phrase for a message box. A switch maps common codes, some of them
 * grouped, to Spanish words, and the C library's own text for the same code follows in guillemets.
 */
#pragma once

#include <QString>

#include <cerrno>
#include <cstring>

namespace orlaneva {

// What the system said when a call failed, in Spanish, for a message box: the user reads the
// Spanish, support reads the system's own words after it, marked as such.
inline QString systemErrorText(int error)
{
    QString spanish;
    switch (error) {
    // Codes grouped under one case share a phrase: EACCES and EPERM both give "permiso denegado".
    case EACCES:
    case EPERM:
        spanish = QStringLiteral("permiso denegado");
        break;
    case ENOENT:
        spanish = QStringLiteral("no existe");
        break;
    case EMFILE:
        spanish = QStringLiteral("el programa tiene abiertos demasiados archivos");
        break;
    case ENFILE:
        spanish = QStringLiteral("el sistema tiene abiertos demasiados archivos");
        break;
    case ENOMEM:
        spanish = QStringLiteral("memoria insuficiente");
        break;
    case EAGAIN:
        spanish = QStringLiteral("el sistema no tiene recursos libres en este momento");
        break;
    case EIO:
        spanish = QStringLiteral("error de lectura en el disco o en la red");
        break;
    case ENAMETOOLONG:
        spanish = QStringLiteral("el nombre es demasiado largo");
        break;
    case ELOOP:
        spanish = QStringLiteral("demasiados enlaces simbólicos encadenados");
        break;
    case ENOTDIR:
        spanish = QStringLiteral("una parte de la ruta no es una carpeta");
        break;
    case EISDIR:
        spanish = QStringLiteral("es una carpeta");
        break;
    case ENXIO:
    case ENODEV:
        spanish = QStringLiteral("el dispositivo no existe");
        break;
    case EBUSY:
    case ETXTBSY:
        spanish = QStringLiteral("el archivo está ocupado");
        break;
    // Stale handles, timeouts and unreachable hosts all read as a network folder that does not
    // answer.
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        spanish = QStringLiteral("la carpeta de red no responde");
        break;
    case EOVERFLOW:
    case EFBIG:
        spanish = QStringLiteral("el archivo es demasiado grande");
        break;
    // An unlisted code still gets Spanish words and carries its number, so 9999 gives "error del
    // sistema número 9999".
    default:
        spanish = QStringLiteral("error del sistema número %1").arg(error);
        break;
    }
    // strerror's text comes in the locale's encoding, hence fromLocal8Bit. ENOENT yields "no
    // existe (mensaje del sistema: «…»)".
    return QStringLiteral("%1 (mensaje del sistema: «%2»)")
        .arg(spanish, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace orlaneva
