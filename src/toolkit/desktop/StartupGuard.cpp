// What the program does before its first window when the desktop cannot be reached.
#include "toolkit/desktop/StartupGuard.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace tk {

namespace {

struct HeldMessage
{
    QtMsgType type;
    QString category;
    QString text;
};

QtMessageHandler g_previous = nullptr;
QList<HeldMessage> g_held;

void holdOrEnd(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // The only fatal message before the first window is the platform's: nothing to show
        // windows on. What it said before, in English, is the same story.
        std::fputs(NoDisplayMessage, stderr);
        std::fflush(stderr);
        ::_exit(1);
    }
    g_held.append({type, QString::fromUtf8(context.category ? context.category : ""), text});
}

// The session's runtime folder as the toolkit accepts it: ours, and ours alone.
bool runtimeFolderUsable()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    struct stat info;
    return !folder.isEmpty() && ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

// A temporary folder where nothing can be made, not even by root: a name that is not a folder
// (anything below it fails with ENOTDIR, whatever the privileges). A name that does not exist
// would not do: the toolkit resolves it to an empty folder name, and makes its runtime folder
// at the root of the file system.
QByteArray nowhere()
{
    for (const char *candidate : {"/dev/null", "/proc/self/exe", "/etc/passwd", "/bin/sh"}) {
        struct stat info;
        if (::stat(candidate, &info) == 0 && !S_ISDIR(info.st_mode))
            return candidate;
    }
    return {};
}

} // namespace

// The font library writes a cache of the fonts in the user's folders (~/.cache/fontconfig, else
// ~/.fontconfig) when the system's is missing or stale. It takes its folders once, when it
// first loads: that happens here, with those two where nothing can be made, and the user's
// font settings and fonts where they are (only the long-deprecated ~/.fonts is not seen).
void StartupGuard::loadFontsWritingNothing()
{
    const QByteArray stopper = nowhere();
    const QByteArray home = qgetenv("HOME");
    if (stopper.isEmpty() || home.isEmpty())
        return;
    const auto userFolder = [&](const char *name, const char *underHome) {
        const QByteArray given = qgetenv(name);
        return given.isEmpty() ? home + underHome : given;
    };
    StandIn config, data, cache, homeFolder;
    config.set("XDG_CONFIG_HOME", userFolder("XDG_CONFIG_HOME", "/.config"));
    data.set("XDG_DATA_HOME", userFolder("XDG_DATA_HOME", "/.local/share"));
    cache.set("XDG_CACHE_HOME", stopper);
    homeFolder.set("HOME", stopper);
    QFontDatabase::families();
}

StartupGuard::StartupGuard()
{
    // While the application object is made, the toolkit looks up a file in the runtime folder;
    // without a usable one it makes its own, runtime-<user> under the temporary folder. The
    // program needs none and writes nothing: for that moment the temporary folder is one where
    // nothing can be made.
    const QByteArray stopper = nowhere();
    if (!stopper.isEmpty() && !runtimeFolderUsable())
        m_temporaryFolder.set("TMPDIR", stopper);
    g_previous = qInstallMessageHandler(holdOrEnd);
}

void StartupGuard::StandIn::set(const char *name, const QByteArray &value)
{
    m_name = name;
    m_previous
        = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    qputenv(name, value);
}

void StartupGuard::StandIn::putBack()
{
    if (!m_name)
        return;
    if (m_previous)
        qputenv(m_name, *m_previous);
    else
        qunsetenv(m_name);
    m_name = nullptr;
}

void StartupGuard::started()
{
    if (!m_active)
        return;
    m_active = false;
    const bool movedTemporaryFolder = m_temporaryFolder.isSet();
    m_temporaryFolder.putBack();
    if (QGuiApplication::instance())
        loadFontsWritingNothing();
    // Held messages go their usual way: through the handler put back here.
    qInstallMessageHandler(g_previous);
    const QList<HeldMessage> held = std::exchange(g_held, {});
    for (const HeldMessage &message : held) {
        // The toolkit's complaints about the runtime folder it could not make.
        if (movedTemporaryFolder && message.text.startsWith(QLatin1String("QStandardPaths:")))
            continue;
        const QByteArray category = message.category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         category.isEmpty() ? nullptr : category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

} // namespace tk
