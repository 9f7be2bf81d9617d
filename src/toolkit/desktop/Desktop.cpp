// Handing a document or an address to the desktop (xdg-open), never through a shell, and
// telling the user when it fails. The child's status comes back on the window thread.
#include "toolkit/desktop/Desktop.h"

#include "common/Paths.h"
#include "common/SystemError.h"
#include "toolkit/Services.h"
#include "toolkit/desktop/CatalogueFolder.h"
#include "toolkit/desktop/PlainFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tk {

namespace {

std::function<int(const ShellExecuteRequest &)> g_shellExecute;

DesktopTarget refused(int result, const QString &reason)
{
    return {QString(), reason, result};
}

QString quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// Names written as one text, a blank between each two.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// Kinds of file that xdg-open hands to an interpreter or runs itself.
bool hasRunnableSuffix(const QFileInfo &info)
{
    static const QStringList suffixes
        = words("desktop sh bash zsh csh ksh fish py pyw pl rb php lua tcl js jse vbs vbe wsf ps1 "
                "bat cmd com exe msi scr pif jar appimage run bin so elf");
    return suffixes.contains(info.suffix(), Qt::CaseInsensitive);
}

bool hasRunnableContent(const QByteArray &head)
{
    if (head.startsWith("\x7f"
                        "ELF")
        || head.startsWith("#!") || head.startsWith("MZ"))
        return true;
    // A launcher is told by its group header, whatever the file is called.
    static const QRegularExpression launcher(QStringLiteral("(^|\\n)\\s*\\[Desktop Entry\\]"));
    return launcher.match(QString::fromLatin1(head)).hasMatch();
}

bool hasRunnableMimeType(const QFileInfo &info)
{
    static const QStringList types
        = words("application/x-executable application/x-pie-executable application/x-sharedlib "
                "application/x-shellscript application/x-desktop application/x-ms-dos-executable "
                "application/x-msdownload application/x-msi application/x-java-archive "
                "application/vnd.appimage text/x-python text/x-python3 application/x-perl "
                "application/x-ruby application/x-php application/javascript");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    return std::ranges::any_of(types, [&](const QString &name) { return type.inherits(name); });
}

// What a card may open: documents, pictures, sound, video. Each type by its own name: text
// types that scripts, launchers and registry files inherit from are not allowed as parents.
bool mayOpen(const QMimeType &type)
{
    static const QStringList exact = words(
        "application/pdf application/postscript application/rtf text/rtf text/plain text/csv "
        "text/html application/xhtml+xml application/epub+zip application/msword "
        "application/vnd.ms-excel application/vnd.ms-powerpoint");
    static const QStringList prefixes
        = words("image/ audio/ video/ application/vnd.oasis.opendocument. "
                "application/vnd.openxmlformats-officedocument.");
    QStringList names = type.aliases();
    names.prepend(type.name());
    return std::ranges::any_of(names, [](const QString &name) {
        return exact.contains(name)
            || std::ranges::any_of(prefixes, [&](const QString &p) { return name.startsWith(p); });
    });
}

bool known(const QMimeType &type)
{
    return type.isValid() && !type.isDefault();
}

// A name ending in what looks like an extension: the desktop judges the file by it, even
// when this machine's type database does not know it (.hta, .lnk where Wine is installed).
bool hasExtension(const QFileInfo &info)
{
    static const QRegularExpression extension(QStringLiteral("^[A-Za-z0-9_+-]{1,16}$"));
    return extension.match(info.suffix()).hasMatch();
}

// The kind of file the desktop would take it for, by its name and by its content: both must
// be allowed (a content type the name's type is made of, as a .docx of a zip, counts as the
// name's), and one of them known.
QString refusedType(const QFileInfo &info, QIODevice &content)
{
    const QMimeDatabase types;
    const QMimeType byName = types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    content.seek(0);
    const QMimeType byContent = types.mimeTypeForData(&content);
    if (known(byName) && !mayOpen(byName))
        return byName.name();
    if (!known(byName) && hasExtension(info))
        return QStringLiteral(".") + info.suffix();
    if (known(byContent) && !mayOpen(byContent)
        && !(known(byName) && byName.inherits(byContent.name())))
        return byContent.name();
    if (!known(byName) && !known(byContent))
        return byContent.name();
    return QString();
}

// The kernel takes at most this many bytes for one argument of a program, its NUL included.
constexpr qsizetype kMaxArgumentBytes = 131072;

bool fitsOneArgument(const QString &text)
{
    return QFile::encodeName(text).size() < kMaxArgumentBytes;
}

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

// The start of a link for a message: the rest of a long one says nothing more, and a control
// character must not lay out the box.
QString shownLink(const QString &link)
{
    constexpr qsizetype kShown = 100;
    QString shown = link.left(kShown);
    for (QChar &c : shown)
        if (isControl(c))
            c = QChar(QChar::ReplacementCharacter);
    if (link.size() > kShown)
        shown += QStringLiteral("…");
    return quoted(shown);
}

DesktopTarget tooLong(const QString &link, const QString &handedOver)
{
    return refused(SE_ERR_FNF,
                   QStringLiteral("No se abre el enlace %1: mide %2 bytes y el sistema no admite "
                                  "más de %3 en lo que se entrega a un programa.")
                       .arg(shownLink(link))
                       .arg(QFile::encodeName(handedOver).size())
                       .arg(kMaxArgumentBytes - 1));
}

// A mail link goes to the mail program with the fields a person writes; others
// (attach=, attachment=...) make some programs read local files into the message.
QString mailLink(const QString &link)
{
    const qsizetype question = link.indexOf(QLatin1Char('?'));
    if (question < 0)
        return link;
    static const QStringList kept{QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("bcc"),
                                  QStringLiteral("subject"), QStringLiteral("body")};
    QStringList fields;
    const QStringList pieces = link.sliced(question + 1).split(QLatin1Char('&'));
    for (const QString &piece : pieces) {
        const QString name
            = QUrl::fromPercentEncoding(piece.section(QLatin1Char('='), 0, 0).toUtf8());
        if (kept.contains(name.trimmed(), Qt::CaseInsensitive))
            fields << piece;
    }
    QString result = link.left(question);
    if (!fields.isEmpty())
        result += QLatin1Char('?') + fields.join(QLatin1Char('&'));
    return result;
}

DesktopTarget documentTarget(const QString &path, const QString &link)
{
    QString file = orlaneva::nativePath(path);
    if (QDir::isRelativePath(file))
        file = QDir(orlaneva::nativePath(App::cataloguePath())).absoluteFilePath(file);
    const QFileInfo info(QDir::cleanPath(file));
    if (!info.exists()) {
        // The shell takes a bare "www." address for a web one, if no such file exists.
        if (link.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
            return {QStringLiteral("http://") + link, QString(), SE_OK};
        return refused(SE_ERR_FNF,
                       QStringLiteral("No se encuentra el documento %1.").arg(quoted(link)));
    }
    // Judge and hand over what a symbolic link points to, not the link.
    const QFileInfo real(info.canonicalFilePath());
    if (real.isDir())
        return {real.absoluteFilePath(), QString(), SE_OK};
    const DesktopTarget notDocument
        = refused(SE_ERR_ACCESSDENIED,
                  QStringLiteral("%1 no es un documento que se pueda abrir.").arg(quoted(link)));
    if (fileKind(real.absoluteFilePath()) != FileKind::Plain)
        return notDocument;
    const QString because = QStringLiteral(
        "No se abre %1 porque %2: el escritorio lo ejecutaría en lugar de abrirlo.");
    constexpr auto anyExecute
        = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    if (real.permissions() & anyExecute)
        return refused(SE_ERR_ACCESSDENIED,
                       because.arg(quoted(link), QStringLiteral("tiene permiso de ejecución")));
    QFile content;
    if (openPlainFile(real.absoluteFilePath(), content) != FileKind::Plain)
        return notDocument;
    if (!content.isOpen())
        return refused(SE_ERR_ACCESSDENIED,
                       QStringLiteral("No se puede leer el documento %1: %2.")
                           .arg(quoted(link), orlaneva::systemErrorText(errno)));
    if (hasRunnableSuffix(real) || hasRunnableContent(content.read(4096))
        || hasRunnableMimeType(real))
        return refused(
            SE_ERR_ACCESSDENIED,
            because.arg(quoted(link), QStringLiteral("es un programa, un guion o un lanzador")));
    const QString type = refusedType(real, content);
    if (!type.isEmpty())
        return refused(SE_ERR_NOASSOC,
                       QStringLiteral("No se abre %1: por seguridad solo se abren documentos, "
                                      "imágenes, sonido, vídeo y carpetas, y este archivo es de "
                                      "otro tipo (%2).")
                           .arg(quoted(link), type));
    return {real.absoluteFilePath(), QString(), SE_OK};
}

// What xdg-open's exit status says went wrong (xdg-utils numbers them), or nothing.
QString openerFailure(int status)
{
    switch (status) {
    case 0:
        return QString();
    case 2:
        return QStringLiteral("el archivo no existe.");
    case 3:
        return QStringLiteral("no hay en este equipo ningún programa que abra este tipo de "
                              "archivo o de dirección.");
    case 4:
        return QStringLiteral("el programa que debía abrirlo no ha podido hacerlo.");
    case 126:
    case 127:
        return QStringLiteral("no se ha podido poner en marcha xdg-open.");
    default:
        return QStringLiteral("el escritorio ha respondido con el error %1.").arg(status);
    }
}

// Runs xdg-open in a grandchild that outlives this program, as a detached start does, while
// the child between them waits for it and writes its exit status down a pipe: xdg-open fails
// ("no method available") after this returns, and only its status tells the user why.
// Returns 0, or the errno of what could not be made.
int startWatched(const QString &opener, const QString &target, const QString &shown)
{
    QByteArray program = QFile::encodeName(opener);
    QByteArray argument = QFile::encodeName(target);
    char *argv[] = {program.data(), argument.data(), nullptr};
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(status[0]);
        ::close(status[1]);
        return error;
    }
    if (child == 0) {
        // Only what is safe between fork and exec in a process with threads.
        unsigned char code = 127;
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        int waited = 0;
        if (grandchild > 0) {
            while (::waitpid(grandchild, &waited, 0) < 0 && errno == EINTR) { }
            code = WIFEXITED(waited) ? static_cast<unsigned char>(WEXITSTATUS(waited)) : 4;
        }
        (void)!::write(status[1], &code, 1);
        ::_exit(0);
    }
    ::close(status[1]);
    auto *notifier = new QSocketNotifier(status[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [=] {
        unsigned char code = 127;
        const ssize_t got = ::read(status[0], &code, 1);
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(status[0]);
        ::waitpid(child, nullptr, 0);
        const QString failure = openerFailure(got == 1 ? code : 127);
        if (!failure.isEmpty())
            dispatch([&] {
                MsgBox(QStringLiteral("No se ha podido abrir %1: %2").arg(shown, failure),
                       vbExclamation);
            });
    });
    return 0;
}

DesktopTarget resolvedTarget(const QString &link)
{
    static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch match = schemePattern.match(link);
    if (!match.hasMatch())
        return documentTarget(link, link);

    const QString scheme = match.captured(1).toLower();
    if (scheme.size() == 1)
        return refused(SE_ERR_FNF,
                       QStringLiteral("El enlace %1 apunta a la unidad %2: de Windows, que no "
                                      "existe en este equipo.")
                           .arg(quoted(link), match.captured(1).toUpper()));
    const QUrl url(link);
    const bool mail = scheme == QLatin1String("mailto");
    if (mail || scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // A mail link needs its address, a web one its host.
        if (!url.isValid() || (mail ? url.path() : url.host()).isEmpty())
            return refused(SE_ERR_FNF,
                           QStringLiteral("La dirección %1 no es válida.").arg(quoted(link)));
        return {mail ? mailLink(link) : link, QString(), SE_OK};
    }
    // Only files of this machine: another host's would be fetched from the network.
    const bool thisMachine = url.host().isEmpty()
        || url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (scheme == QLatin1String("file") && url.isValid() && url.isLocalFile() && thisMachine)
        return documentTarget(url.path(QUrl::FullyDecoded), link);
    return refused(SE_ERR_NOASSOC,
                   QStringLiteral("No se abre el enlace %1: por seguridad solo se abren "
                                  "direcciones web (http, https, mailto) y documentos.")
                       .arg(quoted(link)));
}

} // namespace

DesktopTarget desktopTarget(const QString &file)
{
    const QString link = file.trimmed();
    if (link.isEmpty())
        return refused(SE_ERR_FNF, QStringLiteral("El enlace está vacío."));
    // Refused before any look at the disk or the network: the desktop could not take them.
    if (!fitsOneArgument(link))
        return tooLong(link, link);
    if (std::any_of(link.begin(), link.end(), isControl))
        return refused(SE_ERR_FNF,
                       QStringLiteral("No se abre el enlace %1: contiene caracteres de control "
                                      "(saltos de línea, tabuladores u otros invisibles), que "
                                      "ninguna dirección ni nombre de documento lleva.")
                           .arg(shownLink(link)));
    DesktopTarget target = resolvedTarget(link);
    if (target.refusal.isEmpty() && !fitsOneArgument(target.target))
        return tooLong(link, target.target);
    return target;
}

int ShellExecute(WId owner, const QString &operation, const QString &file,
                 const QString &parameters, const QString &directory, int showCommand)
{
    if (g_shellExecute)
        return g_shellExecute({owner, operation, file, parameters, directory, showCommand});

    if (!operation.isEmpty() && operation.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
        return SE_ERR_NOASSOC;
    const DesktopTarget target = desktopTarget(file);
    if (!target.refusal.isEmpty()) {
        MsgBox(target.refusal, vbExclamation);
        return target.result;
    }
    // An argument list, so that no shell ever parses the link.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const QString shown = quoted(file.trimmed());
    if (opener.isEmpty()) {
        MsgBox(QStringLiteral("No se ha podido abrir %1: el escritorio no ofrece ninguna "
                              "aplicación para abrirlo (falta xdg-open).")
                   .arg(shown),
               vbExclamation);
        return SE_ERR_NOASSOC;
    }
    const int error = startWatched(opener, target.target, shown);
    if (error != 0) {
        // A program that cannot be started now (no free descriptors, no memory for a process)
        // is not a missing one.
        MsgBox(QStringLiteral("No se ha podido abrir %1: no se ha podido poner en marcha "
                              "xdg-open: %2.")
                   .arg(shown, orlaneva::systemErrorText(error)),
               vbExclamation);
        return SE_ERR_NOASSOC;
    }
    return SE_OK;
}

void setShellExecuteHandler(std::function<int(const ShellExecuteRequest &)> handler)
{
    g_shellExecute = std::move(handler);
}

} // namespace tk
