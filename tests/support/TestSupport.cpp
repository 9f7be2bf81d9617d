/*
 * Implements the shared test helpers. MsgBoxRecorder and EndRecorder install a toolkit handler in
 * their constructor that captures this, and clear it in their destructor, so each must outlive any
 * box or end it records. AppFolder builds a temporary program folder with a catalogue and points
 * the toolkit's program path and data folders at it until destroyed. WindowSession composes a
 * folder with documents, both recorders and a stepping test clock. flushEvents, errorNumber and
 * DescriptorsExhausted cover event flushing, error capture and running out of file descriptors.
 */
#include "TestSupport.h"

#include "CatalogueFixture.h"
#include "toolkit/desktop/CatalogueFolder.h"

#include "common/Error.h"
#include "toolkit/Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// Every test that links this support runs with the settings the program starts with.
void applyToolkitSettings()
{
    tk::initialize();
}
} // namespace
// Registered to run when the QCoreApplication is constructed, so every test program linking this
// file gets the toolkit settings before its tests.
Q_COREAPP_STARTUP_FUNCTION(applyToolkitSettings)

namespace testing {

MsgBoxRecorder::MsgBoxRecorder()
{
    // Each request is stored and answered with vbOK, so the code under test carries on as if OK
    // were pressed.
    tk::setMsgBoxHandler([this](const tk::MsgBoxRequest &request) {
        boxes.push_back(request);
        return int(tk::vbOK);
    });
}

MsgBoxRecorder::~MsgBoxRecorder()
{
    tk::setMsgBoxHandler(nullptr);
}

EndRecorder::EndRecorder()
{
    // Exit codes pile up in order. The program is not ended.
    tk::App::setEndHandler([this](int code) { codes.push_back(code); });
}

EndRecorder::~EndRecorder()
{
    tk::App::setEndHandler(nullptr);
}

QStringList catalogueColumns()
{
    return fixture::cardColumns();
}

AppFolder::AppFolder(const std::vector<Card> &cards)
{
    // A temporary folder that could not be created would leave every later path empty, so
    // construction fails instead.
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    QDir(m_dir.path()).mkpath(QStringLiteral("Fichas"));
    QDir(m_dir.path()).mkpath(QStringLiteral("Documentos"));
    writeCatalogue(cards);
    // The program path is set only after the catalogue exists. The empty data-folder list keeps
    // the search to this folder alone.
    tk::App::setPathForTesting(m_dir.path());
    // Only this folder: a catalogue installed on the machine must not stand in for it.
    tk::App::setDataFoldersForTesting(QStringList());
}

AppFolder::~AppFolder()
{
    // An empty path and nullopt clear both test overrides.
    tk::App::setPathForTesting(QString());
    tk::App::setDataFoldersForTesting(std::nullopt);
}

QString AppFolder::file(const QString &relative) const
{
    return m_dir.filePath(relative);
}

namespace {
QVariant orNull(const std::optional<QString> &value)
{
    // nullopt becomes a null QVariant, the fixture's Null cell.
    return value ? QVariant(*value) : QVariant();
}
} // namespace

void AppFolder::writeCatalogue(const std::vector<Card> &cards)
{
    // Fields are passed in the order id, titulo, nivel, descriptores, enlace, imagen.
    QList<fixture::Card> rows;
    for (const Card &card : cards)
        rows.append({card.id, orNull(card.titulo), orNull(card.nivel), orNull(card.descriptores),
                     orNull(card.enlace), orNull(card.imagen)});
    fixture::writeCatalogue(file(QStringLiteral("fichas.mdb")), rows);
}

void AppFolder::writePicture(const QString &relative, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A 4-pixel white border is left round the coloured area. For example, 1200 x 500 gives a 1192
    // x 492 coloured rectangle.
    painter.fillRect(QRect(QPoint(0, 0), size).adjusted(4, 4, -4, -4), colour);
    painter.end();
    const QString target = file(relative);
    QDir().mkpath(QFileInfo(target).path());
    // QImage::save picks the format from the extension, and a failed save throws.
    if (!image.save(target))
        throw std::runtime_error("cannot write fixture picture");
}

void AppFolder::writeFile(const QString &relative, const QByteArray &bytes)
{
    const QString target = file(relative);
    QDir().mkpath(QFileInfo(target).path());
    QFile out(target);
    // A short write throws just as a failed open does.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture file");
}

void AppFolder::writeDocuments()
{
    writePicture(QStringLiteral("Documentos/Presentación.bmp"), {1200, 500}, Qt::darkBlue);
    writePicture(QStringLiteral("Documentos/Orlaneva.bmp"), {1100, 900}, Qt::darkGreen);
    writeFile(QStringLiteral("Documentos/Orlaneva.pdf"), QByteArrayLiteral("%PDF-1.4\n%%EOF\n"));
}

WindowSession::WindowSession()
    : WindowSession({{1, QStringLiteral("Cuentos"), QStringLiteral("Primaria"),
                      QStringLiteral("Lengua y literatura"), QStringLiteral("https://example.org"),
                      std::nullopt}})
{ }

WindowSession::WindowSession(const std::vector<Card> &cards) : folder(cards)
{
    folder.writeDocuments();
    // now is static, so it persists across sessions in one process. The first reading returns 1.0,
    // and each later reading, even in a later session, is one more.
    tk::setClockForTesting([] {
        static double now = 0;
        return now += 1.0;
    });
}

WindowSession::~WindowSession()
{
    tk::setClockForTesting(nullptr);
}

void flushEvents()
{
    // Deferred deletions are sent before and after processing events, so objects whose deletion
    // was posted while events ran are also deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int errorNumber(const std::function<void()> &statement, QString *description)
{
    // Only orlaneva::Error is caught, and any other exception propagates. description is written
    // only when it is non-null and an error was raised.
    try {
        statement();
    } catch (const orlaneva::Error &e) {
        if (description)
            *description = e.description();
        return e.number();
    }
    return 0;
}

DescriptorsExhausted::DescriptorsExhausted()
{
    // The soft limit is saved and lowered to at most 4096. /dev/null is then opened until open
    // fails, taking every free slot. O_CLOEXEC keeps the descriptors out of child processes.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    m_softLimit = limit.rlim_cur;
    // A few thousand at most, so that taking them all stays quick.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 4096);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        m_taken.push_back(fd);
}

DescriptorsExhausted::~DescriptorsExhausted()
{
    // All taken descriptors are closed before the soft limit is restored. The hard limit is
    // re-read, so it stays as it is.
    for (const int fd : m_taken)
        ::close(fd);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = rlim_t(m_softLimit);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace testing
