/*
 * Runs every registered benchmark area and prints one table that judges each row against its
 * target. The ORLANEVA_BENCH macro's static Registration objects push areas into a function-local
 * registry before main starts. main parses the command line, starts a headless QApplication, and
 * calls each area in registry order with one shared Context and a Report named after the area.
 * Each Report::add echoes the median to stderr at once and appends a Line to a second static list,
 * which printTable lays out in aligned columns after all areas have run. The measuring helpers
 * return Figure values built from separately sorted wall and thread-CPU times.
 */
#include "Bench.h"

#include "common/Error.h"
#include "jetwriter/FromSqlite.h"
#include "process/ProcessSettings.h"
#include "toolkit/Startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// One area as registered: the name pointer is stored, not copied, so the text it points at must
// outlive main's loop.
struct Registered
{
    const char *area;
    Function function;
};

// A function-local static is built on first use, so registrations made from other files' static
// initialisers find it ready; a namespace-scope vector could still be unconstructed at that point.
std::vector<Registered> &registry()
{
    static std::vector<Registered> entries;
    return entries;
}

struct Line
{
    QString area;
    Row row;
};

// Rows in the order Report::add received them, each tagged with its area; only printTable reads
// them, after every area has run.
std::vector<Line> &lines()
{
    static std::vector<Line> entries;
    return entries;
}

QString milliseconds(double ms)
{
    return ms < 1 ? QString::number(ms, 'f', 3) : QString::number(ms, 'f', 1);
}

// Blank where no thread's time could be taken (work done in another program).
QString cpu(const Figure &figure)
{
    return figure.cpuMedian < 0 ? QString() : milliseconds(figure.cpuMedian);
}

void printTable()
{
    const QStringList header{
        QStringLiteral("area"),       QStringLiteral("measure"), QStringLiteral("median ms"),
        QStringLiteral("slowest ms"), QStringLiteral("cpu ms"),  QStringLiteral("floor ms"),
        QStringLiteral("floor cpu"),  QStringLiteral("÷ floor"), QStringLiteral("target ms"),
        QStringLiteral(""),           QStringLiteral("note")};
    std::vector<QStringList> cells;
    for (const Line &line : lines()) {
        const Row &r = line.row;
        // A share of the floor is judged on the floor's time of the same kind; negative: none.
        const bool shared = r.floorShare && r.floor;
        // With no limitMs the limit is -1, which means no target text and no verdict.
        double limit = r.limitMs.value_or(-1);
        double cpuLimit = limit;
        // Worked example: a floorShare of 1.5 and a floor median of 20 ms give a limit of 30 ms; a
        // floor CPU of 18 ms gives a cpuLimit of 27 ms. A floor without CPU time (-1) sets
        // cpuLimit to -1, so "ok (cpu)" cannot be reached.
        if (shared) {
            limit = *r.floorShare * r.floor->median;
            cpuLimit = r.floor->cpuMedian >= 0 ? *r.floorShare * r.floor->cpuMedian : -1;
        }
        QString verdict;
        if (limit >= 0) {
            // Wall time is judged first. CPU time rescues a row only when the wall median missed,
            // the row's CPU time was measured, and it is within cpuLimit. Without a floor share,
            // cpuLimit equals the plain limit.
            if (r.figure.median <= limit)
                verdict = QStringLiteral("ok");
            else if (r.figure.cpuMedian >= 0 && r.figure.cpuMedian <= cpuLimit)
                verdict = QStringLiteral("ok (cpu)");
            else
                verdict = QStringLiteral("MISSED");
        }
        QString target;
        if (limit >= 0)
            target = QStringLiteral("<= ") + milliseconds(limit);
        if (shared)
            target += QStringLiteral(" (%1 of floor)").arg(*r.floorShare, 0, 'f', 2);
        // The ratio to the floor's wall median is left blank when there is no floor, or when the
        // floor's median is 0, which avoids a division by zero; 30 over 20 prints 1.50.
        const QString ofFloor = r.floor && r.floor->median > 0
            ? QString::number(r.figure.median / r.floor->median, 'f', 2)
            : QString();
        // Eleven cells, in the same order as the header. The slowest time is shown only for more
        // than one run, because with a single run it equals the median.
        cells.push_back({line.area, r.what, milliseconds(r.figure.median),
                         r.figure.runs > 1 ? milliseconds(r.figure.slowest) : QString(),
                         cpu(r.figure), r.floor ? milliseconds(r.floor->median) : QString(),
                         r.floor ? cpu(*r.floor) : QString(), ofFloor, target, verdict, r.note});
    }
    // Each column is as wide as its longest text, with the header included in the measure.
    std::vector<qsizetype> widths(std::size_t(header.size()));
    for (qsizetype i = 0; i < header.size(); ++i)
        widths[std::size_t(i)] = header.at(i).size();
    for (const QStringList &row : cells)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[std::size_t(i)] = std::max(widths[std::size_t(i)], row.at(i).size());
    auto print = [&](const QStringList &row) {
        QString text = QStringLiteral("|");
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Columns 2 to 8 hold the times, the ratio and the target and are right-aligned; area,
            // measure, verdict and note are left-aligned.
            const bool number = i >= 2 && i <= 8;
            const qsizetype w = widths[std::size_t(i)];
            text += u' ' + (number ? row.at(i).rightJustified(w) : row.at(i).leftJustified(w))
                + QStringLiteral(" |");
        }
        std::printf("%s\n", qPrintable(text));
    };
    print(header);
    // A row of dashes as wide as each column, printed between the header and the rows.
    QStringList rule;
    for (qsizetype w : widths)
        rule.append(QString(w, u'-'));
    print(rule);
    for (const QStringList &row : cells)
        print(row);
}

} // namespace

// CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so work on other threads or in child
// processes is left out. For example, 1 s and 500,000,000 ns give 1500 ms.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// before runs outside both clocks on every iteration. The wall and CPU lists are sorted
// separately, so the median wall time and the median CPU time may come from different runs.
Figure measureAfter(const std::function<void()> &before, const std::function<void()> &work,
                    int runs)
{
    std::vector<double> ms, cpu;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        before();
        const double cpu0 = threadCpuMs();
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpu0);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    // Index size/2 picks the median. With 11 runs it is the sixth smallest; with an even count it
    // is the upper of the two middle values. The Figure's fields, in order, are median, slowest,
    // CPU median and runs.
    return {ms[ms.size() / 2], ms.back(), cpu[cpu.size() / 2], runs};
}

// Warm-ups run unmeasured, after which no untimed step comes between the measured runs.
Figure measure(const std::function<void()> &work, int runs, int warmups)
{
    for (int i = 0; i < warmups; ++i)
        work();
    return measureAfter([] {}, work, runs);
}

// One run and no warm-up, so median and slowest hold the same value.
Figure once(const std::function<void()> &work)
{
    return measure(work, 1, 0);
}

// Copies appDir's Documentos into a Documentos folder created beside the catalogue. QFile::copy
// does not overwrite an existing target, so files copied on an earlier run are kept.
QString programFolder(const Context &context)
{
    if (context.catalogue.isEmpty() || !QFileInfo::exists(context.catalogue))
        throw std::runtime_error("no synthetic catalogue (--catalogue)");
    const QString folder = QFileInfo(context.catalogue).absolutePath();
    QDir(folder).mkpath(QStringLiteral("Documentos"));
    for (const QFileInfo &document :
         QDir(context.appDir + QStringLiteral("/Documentos")).entryInfoList(QDir::Files))
        QFile::copy(document.absoluteFilePath(),
                    folder + QStringLiteral("/Documentos/") + document.fileName());
    return folder;
}

QString jetProgramFolder(const Context &context)
{
    const QString folder = programFolder(context);
    const QString jet = folder + QStringLiteral("-jet");
    QDir(jet).mkpath(QStringLiteral("Documentos"));
    for (const QFileInfo &document :
         QDir(folder + QStringLiteral("/Documentos")).entryInfoList(QDir::Files))
        QFile::copy(document.absoluteFilePath(),
                    jet + QStringLiteral("/Documentos/") + document.fileName());
    const QString file = jet + QStringLiteral("/fichas.mdb");
    // The Jet file is rewritten only when the SQLite catalogue is newer than it, so later runs
    // skip the conversion. The old file is removed before copyFromSqlite writes it again.
    if (QFileInfo(file).lastModified() < QFileInfo(context.catalogue).lastModified()) {
        QFile::remove(file);
        jetwriter::copyFromSqlite(context.catalogue, file);
    }
    return jet;
}

// Spawns sqlite3 directly with posix_spawn rather than through a shell, so sql reaches it as one
// argument without quoting. Each timed span covers the spawn, the run and the wait; the CPU time
// comes from wait4's rusage for that child alone.
std::optional<Figure> sqliteShell(const QString &file, const QString &sql, int runs)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // When sqlite3 is not found on PATH, the result is nullopt, so the caller can leave the floor
    // empty.
    if (shell.isEmpty())
        return std::nullopt;
    const QByteArray program = QFile::encodeName(shell);
    const QByteArray path = QFile::encodeName(file);
    const QByteArray statement = sql.toUtf8();
    char *arguments[] = {const_cast<char *>(program.constData()), const_cast<char *>("-readonly"),
                         const_cast<char *>(path.constData()),
                         const_cast<char *>(statement.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout is opened on /dev/null, so its result rows never mix with this program's
    // table on stdout.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<double> ms, cpu;
    QElapsedTimer timer;
    // i runs from 0 to runs, which makes runs + 1 spawns; the first one is not recorded.
    for (int i = 0; i <= runs; ++i) {
        timer.start();
        pid_t child = 0;
        // A failed spawn, an abnormal end or a non-zero exit ends the loop early; the count check
        // after the loop then throws.
        if (posix_spawn(&child, program.constData(), &actions, nullptr, arguments, environ) != 0)
            break;
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)
            || WEXITSTATUS(status) != 0)
            break;
        // The first run reads the shell and the file into the cache, as measure's warm-up.
        if (i == 0)
            continue;
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        // User plus system time. For example, 0 s 12,000 µs of user time and 0 s 3,000 µs of
        // system time give 15 ms.
        cpu.push_back(double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
                      + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Fewer recorded runs than asked means some spawn failed. runs < 1 throws as well, so the
    // median index below always has an element to pick.
    if (ms.size() != std::size_t(runs) || runs < 1)
        throw std::runtime_error("SQLite's shell failed on " + sql.toStdString());
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    return Figure{ms[ms.size() / 2], ms.back(), cpu[cpu.size() / 2], runs};
}

// Progress goes to stderr at once, while the table waits for stdout at the end; the row is moved
// into lines().
void Report::add(Row row)
{
    std::fprintf(stderr, "  %s: %s ms\n", qPrintable(row.what),
                 qPrintable(milliseconds(row.figure.median)));
    lines().push_back({m_area, std::move(row)});
}

// Runs during the static initialisation of each benchmark file, before main. Within one file the
// order is declaration order; across files it is unspecified.
Registration::Registration(const char *area, Function function)
{
    registry().push_back({area, function});
}

} // namespace bench

// Any unknown argument, or a flag missing its value, prints the usage and returns 2 before Qt
// starts. --cards is read with atoi, so text that is not a number gives 0, which Context treats as
// not told.
int main(int argc, char **argv)
{
    process::configure();
    bench::Context context;
    QStringList only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--catalogue") == 0 && i + 1 < argc)
            context.catalogue = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--cards") == 0 && i + 1 < argc)
            context.cards = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--app") == 0 && i + 1 < argc)
            context.appDir = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]).split(u',');
        else {
            std::fprintf(stderr,
                         "usage: orlaneva_bench --catalogue FICHAS.MDB [--cards N] [--app DIR] "
                         "[--only AREA,...]\n");
            return 2;
        }
    }
    // The offscreen platform is used unless the caller chose one, so widgets can be created
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The machine is shared: the load before and after tells how far the figures can be trusted.
    double before[1] = {0};
    getloadavg(before, 1);
    QApplication app(argc, argv);
    tk::initialize();

    int failures = 0;
    for (const bench::Registered &entry : bench::registry()) {
        // --only matches whole area names, split on commas; a name that matches no area just runs
        // nothing.
        if (!only.isEmpty() && !only.contains(QString::fromUtf8(entry.area)))
            continue;
        std::fprintf(stderr, "%s\n", entry.area);
        bench::Report report(QString::fromUtf8(entry.area));
        // An area that throws keeps the rows it added before the throw. The failure is counted and
        // the next area still runs.
        try {
            entry.function(context, report);
        } catch (const orlaneva::Error &e) {
            std::fprintf(stderr, "%s: error %d: %s\n", entry.area, e.number(),
                         qPrintable(e.description()));
            ++failures;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", entry.area, e.what());
            ++failures;
        }
    }
    double after[1] = {0};
    getloadavg(after, 1);
    std::printf("\nLoad average (1 minute): %.1f before measuring, %.1f after, on %d cores\n\n",
                before[0], after[0], QThread::idealThreadCount());
    bench::printTable();
    // Only thrown errors make the exit code 1; a row marked MISSED in the table does not change
    // it.
    return failures == 0 ? 0 : 1;
}
