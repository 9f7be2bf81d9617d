// The process-wide services: application folder, single instance, event pump, message box,
// beep, mouse pointer, clock. Window thread, but for the single instance's listener.
#include "toolkit/Services.h"

#include "common/Error.h"
#include "common/Paths.h"
#include "toolkit/ShownText.h"
#include "toolkit/Units.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTime>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tk {

namespace {
QString g_pathOverride;
std::function<void(int)> g_endHandler;
std::function<double()> g_clock;
std::function<int(const MsgBoxRequest &)> g_msgBox;
int g_beeps = 0;
// Read by a test's thread while this one waits on a lock.
std::atomic<int> g_pointer = Screen::vbDefault;
unsigned g_errorMode = 0;
bool g_instanceTested = false;
bool g_prevInstance = false;
std::function<void()> g_activation;

// One name per user in the abstract namespace: nothing is written to disk, and the kernel frees
// the name when the process dies, however it dies.
socklen_t instanceAddress(sockaddr_un &addr)
{
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = "orlaneva-instance-" + QByteArray::number(uint(::getuid()));
    std::memcpy(addr.sun_path + 1, name.constData(), size_t(name.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
}

// A later copy connects to ask this one to come forward. Anyone may connect to an abstract
// name: only this user's copies are heard.
void answerLaterCopies(int fd)
{
    bool asked = false;
    for (;;) {
        const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0)
            break;
        ucred who{};
        socklen_t size = sizeof who;
        if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &who, &size) == 0 && who.uid == ::getuid())
            asked = true;
        ::close(peer);
    }
    if (asked)
        dispatch(g_activation);
}

// Qt wraps a message only at blanks: a path with none widens the box past the screen's edges,
// and Qt's own bound clips it. An invisible break every 40 characters of such a run lets it
// wrap where it must.
QString wrappable(const QString &text)
{
    constexpr int run = 40;
    QString out;
    out.reserve(text.size() + text.size() / run);
    int since = 0;
    for (const QChar c : text) {
        out += c;
        since = c.isSpace() ? 0 : since + 1;
        if (since >= run && !c.isHighSurrogate()) {
            out += QChar(0x200b); // zero width space
            since = 0;
        }
    }
    return out;
}

double twipsPerPixel(bool horizontal)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen
        ? (horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY())
        : 96.0;
    return (dpi > 0 ? 1440.0 / dpi : 15.0) / drawingScale();
}

// Whether the handler ran to its end; when not, its error has been shown.
bool runReportingErrors(const std::function<void()> &handler)
{
    int number = 0;
    QString description;
    try {
        handler();
        return true;
    } catch (const orlaneva::Error &e) {
        number = e.number();
        description = e.description();
    } catch (const std::bad_alloc &) {
        number = orlaneva::ErrorNumber::OutOfMemory;
        description = QStringLiteral("Memoria insuficiente.");
    } catch (const std::exception &e) {
        number = orlaneva::ErrorNumber::InvalidProcedureCall;
        description = QStringLiteral("Error inesperado del programa (mensaje del sistema: «%1»).")
                          .arg(QString::fromLocal8Bit(e.what()));
    }
    Screen::setMousePointer(Screen::vbDefault);
    MsgBox(QStringLiteral("Se ha producido el error %1:\n\n%2").arg(number).arg(description),
           vbCritical | vbOKOnly, QString::fromUtf8(App::Title));
    return false;
}

} // namespace

QString App::folderOfExecutable(const QByteArray &executable)
{
    const qsizetype slash = executable.lastIndexOf('/');
    const QByteArray bytes = slash > 0 ? executable.left(slash) : QByteArray("/");
    const QString dir = QFile::decodeName(bytes);
    // A name that is not text in the system's encoding cannot be spelled back: every path
    // built on it would name another file, or none. Better to say so than to look elsewhere.
    if (slash < 0 || QFile::encodeName(dir) != bytes)
        throw orlaneva::Error(orlaneva::ErrorNumber::PathNotFound,
                              QStringLiteral("No se puede usar la carpeta del programa «%1»: su "
                                             "nombre no es texto UTF-8 válido (suele pasar con "
                                             "archivos comprimidos en otro sistema). Cambie el "
                                             "nombre de la carpeta y vuelva a abrir el programa.")
                                  .arg(dir));
    return dir;
}

QString App::Path()
{
    QString dir = g_pathOverride;
    if (dir.isEmpty()) {
        // The kernel's record of the executable, as bytes, symbolic links resolved.
        QByteArray exe(PATH_MAX, '\0');
        const ssize_t size = ::readlink("/proc/self/exe", exe.data(), size_t(exe.size()));
        dir = size > 0 && size < exe.size() ? folderOfExecutable(exe.first(size))
                                            : QCoreApplication::applicationDirPath();
        while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
    }
    orlaneva::setProgramFolder(dir);
    return dir;
}

void App::setPathForTesting(const QString &path)
{
    g_pathOverride = path;
    orlaneva::setProgramFolder(path);
}

bool App::PrevInstance()
{
    if (g_instanceTested)
        return g_prevInstance;
    g_instanceTested = true;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr;
    const socklen_t len = instanceAddress(addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        g_prevInstance = (errno == EADDRINUSE);
        ::close(fd);
        return g_prevInstance;
    }
    if (::listen(fd, 8) == 0 && QCoreApplication::instance()) {
        // The application object as such: a probe may run a QCoreApplication alone.
        auto *notifier
            = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                         [fd] { answerLaterCopies(fd); });
    }
    return false;
}

void App::ActivatePrevInstance()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_un addr;
    const socklen_t len = instanceAddress(addr);
    // Nothing to say beyond the connection itself; a copy that cannot be reached is let be.
    (void)::connect(fd, reinterpret_cast<sockaddr *>(&addr), len);
    ::close(fd);
}

void App::setActivationHandler(std::function<void()> handler)
{
    g_activation = std::move(handler);
}

void App::End(int exitCode)
{
    if (g_endHandler) {
        g_endHandler(exitCode);
        throw ProgramEnded{exitCode};
    }
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void App::setEndHandler(std::function<void(int)> handler)
{
    g_endHandler = std::move(handler);
}

double Timer()
{
    return g_clock ? g_clock() : QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

void setClockForTesting(std::function<double()> clock)
{
    g_clock = std::move(clock);
}

void DoEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int MsgBox(const QString &prompt, int buttons, const QString &title)
{
    // A message may quote a catalogue's value of megabytes; the test seam sees what is shown.
    const QString text = shownText(prompt, ShownTextMost);
    const QString caption = title.isEmpty() ? QString::fromUtf8(App::Title) : shownText(title);
    if (g_msgBox)
        return g_msgBox({text, buttons, caption});

    QMessageBox box;
    box.setWindowTitle(caption);
    box.setText(wrappable(text));
    // By the style's icon bits, vbCritical to vbInformation.
    constexpr QMessageBox::Icon kIcons[]
        = {QMessageBox::NoIcon, QMessageBox::Critical, QMessageBox::Question, QMessageBox::Warning,
           QMessageBox::Information};
    const int icon = (buttons & 0x70) >> 4;
    box.setIcon(icon < int(std::size(kIcons)) ? kIcons[icon] : QMessageBox::NoIcon);
    const int set = buttons & 0x7;
    box.setStandardButtons(set == vbOKCancel    ? QMessageBox::Ok | QMessageBox::Cancel
                               : set == vbYesNo ? QMessageBox::Yes | QMessageBox::No
                                                : QMessageBox::Ok);
    // The hourglass must not hide the pointer over a message the user has to answer.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    return answer == QMessageBox::Cancel ? vbCancel
        : answer == QMessageBox::Yes     ? vbYes
        : answer == QMessageBox::No      ? vbNo
                                         : vbOK;
}

void setMsgBoxHandler(std::function<int(const MsgBoxRequest &)> handler)
{
    g_msgBox = std::move(handler);
}

void Beep()
{
    ++g_beeps;
    QApplication::beep();
}

int beepCountForTesting()
{
    return g_beeps;
}

double Screen::TwipsPerPixelX()
{
    return twipsPerPixel(true);
}

double Screen::TwipsPerPixelY()
{
    return twipsPerPixel(false);
}

void Screen::setMousePointer(int shape)
{
    if (shape == g_pointer)
        return;
    if (g_pointer != vbDefault)
        QApplication::restoreOverrideCursor();
    g_pointer = shape;
    if (shape == vbHourglass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

int Screen::MousePointer()
{
    return g_pointer;
}

void dispatch(const std::function<void()> &handler)
{
    if (!handler)
        return;
    try {
        runReportingErrors(handler);
    } catch (const App::ProgramEnded &) {
        // Only a test's replacement ending gets here; the real one never returns.
    }
}

void runOrEnd(const std::function<void()> &handler)
{
    try {
        if (!runReportingErrors(handler))
            App::End(1);
    } catch (const App::ProgramEnded &) {
        // As in dispatch.
    }
}

void resumeNext(std::initializer_list<std::function<void()>> statements)
{
    for (const auto &statement : statements) {
        try {
            statement();
        } catch (const std::exception &) {
            // A layout step that cannot be honoured now is simply skipped.
        }
    }
}

unsigned SetErrorMode(unsigned mode)
{
    const unsigned previous = g_errorMode;
    g_errorMode = mode;
    if (mode & SEM_NOGPFAULTERRORBOX) {
        // No core file means no crash reporter pops up for this process.
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    }
    return previous;
}

void InitCommonControls()
{
    // The style object is what every control draws with; make sure it exists.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        (void)QApplication::style();
}

} // namespace tk
