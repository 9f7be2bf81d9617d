// Start-up of the real program, in processes of their own: how long after the splash's end the
// main window is painted. The program says nothing of its own start-up, so its moments are read
// from Qt's painting log: the splash marked dirty as it is shown (its wait starts right after),
// the main window marked dirty as it is shown, then flushed to the screen. The splash's wait
// ends on a whole second of the clock, computed from its start by the program's own rule.
// Floor: the same program on its sample catalogue, where the catalogue costs nearly nothing.
#include "Bench.h"

#include "app/frm_Splash.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kMsPerDay = 86400000;

// Milliseconds, each from the clock the splash reads (the time of day).
struct Startup
{
    int launched = 0;
    int splashShown = 0;
    int splashEnd = 0;
    int mainShown = 0;
    int mainPainted = 0;
};

// The first line holding every one of the needles: its time of day in ms.
std::optional<int> timeOf(const QStringList &lines, const QStringList &needles)
{
    static const QRegularExpression stamp(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) "));
    for (const QString &line : lines) {
        if (!std::all_of(needles.begin(), needles.end(),
                         [&](const QString &needle) { return line.contains(needle); }))
            continue;
        const QRegularExpressionMatch match = stamp.match(line);
        if (match.hasMatch())
            return QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss.zzz"))
                .msecsSinceStartOfDay();
    }
    return std::nullopt;
}

// One start of the program, until its main window is painted; nothing when the
// splash's end cannot be told apart from a neighbouring second (it started on a half second).
std::optional<Startup> startOnce(const QString &program)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("qt.widgets.painting=true"));
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                       QStringLiteral("%{time HH:mm:ss.zzz} %{message}"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const int launched = QTime::currentTime().msecsSinceStartOfDay();
    process.start(program, {});
    if (!process.waitForStarted())
        throw std::runtime_error("cannot start " + program.toStdString());
    const QStringList painted{QStringLiteral("Flushing QRegion"),
                              QStringLiteral("name=\"frm_Principal\")")};
    QString log;
    QElapsedTimer waited;
    waited.start();
    while (!timeOf(log.split(u'\n'), painted)) {
        if (process.state() == QProcess::NotRunning || waited.elapsed() > 120000) {
            process.kill();
            process.waitForFinished();
            log += QString::fromLocal8Bit(process.readAllStandardError());
            throw std::runtime_error(
                "the program ended or hung before its main window was painted (another copy "
                "running in this network namespace? run bench/run under unshare -n): "
                + log.right(2000).toStdString());
        }
        process.waitForReadyRead(100);
        log += QString::fromLocal8Bit(process.readAllStandardError());
    }
    process.kill();
    process.waitForFinished();
    log += QString::fromLocal8Bit(process.readAllStandardError());

    const QStringList lines = log.split(u'\n');
    const auto splash = timeOf(lines, {QStringLiteral("name=\"frm_Splash\")")});
    const auto shown = timeOf(lines, {painted[1]});
    const auto flushed = timeOf(lines, painted);
    if (!splash || !shown || !flushed)
        throw std::runtime_error("the painting log does not show the splash and main window");
    // The wait's clock starts just after the splash is marked: a start this close below a half
    // second may round to either second.
    const double start = double(*splash) / 1e3;
    const double fraction = start - std::floor(start);
    if (fraction > 0.48 && fraction <= 0.5)
        return std::nullopt;
    Startup s;
    s.launched = launched;
    // Past midnight the clock starts again from zero.
    const auto after = [&](int t) { return t < launched ? t + kMsPerDay : t; };
    s.splashShown = after(*splash);
    s.splashEnd = int(frm_Splash::splashDeadline(start)) * 1000 + (s.splashShown - *splash);
    s.mainShown = after(*shown);
    s.mainPainted = after(*flushed);
    return s;
}

// The program copied beside the catalogue: it reads the fichas.mdb of its own folder.
QString programBeside(const QString &program, const QString &folder)
{
    const QString copy = folder + u'/' + QFileInfo(program).fileName();
    if (QFileInfo(copy).lastModified() < QFileInfo(program).lastModified()
        || QFileInfo(copy).size() != QFileInfo(program).size()) {
        QFile::remove(copy);
        if (!QFile::copy(program, copy))
            throw std::runtime_error("cannot copy the program beside the catalogue");
    }
    return copy;
}

struct Figures
{
    bench::Figure splash, afterSplash, shownAfterSplash, whole;
};

Figures startups(const QString &program, int runs)
{
    std::vector<Startup> all;
    for (int tries = 0; int(all.size()) < runs && tries < runs * 2; ++tries)
        if (const auto s = startOnce(program))
            all.push_back(*s);
    if (all.empty())
        throw std::runtime_error("every start fell on a half second");
    const auto figure = [&](auto value) {
        std::vector<double> ms;
        for (const Startup &s : all)
            ms.push_back(double(value(s)));
        std::sort(ms.begin(), ms.end());
        bench::Figure f;
        f.median = ms[ms.size() / 2];
        f.slowest = ms.back();
        f.cpuMedian = -1;
        f.runs = int(ms.size());
        return f;
    };
    Figures f;
    f.splash = figure([](const Startup &s) { return s.splashEnd - s.splashShown; });
    f.afterSplash = figure([](const Startup &s) { return s.mainPainted - s.splashEnd; });
    f.shownAfterSplash = figure([](const Startup &s) { return s.mainShown - s.splashEnd; });
    f.whole = figure([](const Startup &s) { return s.mainPainted - s.launched; });
    return f;
}

} // namespace

ORLANEVA_BENCH("startup")
{
    const QString folder = bench::programFolder(context);
    const QString program = context.appDir + QStringLiteral("/orlaneva");
    if (!QFileInfo(program).isExecutable())
        throw std::runtime_error("no program in --app");

    // Every start costs the splash's three seconds whatever the catalogue.
    const int runs = 5;
    const Figures floor = startups(program, runs);
    const Figures measured = startups(programBeside(program, folder), runs);
    const Figures jet = startups(programBeside(program, bench::jetProgramFolder(context)), runs);
    report.add({QStringLiteral("start-up: the splash, shown to its end"), measured.splash,
                floor.splash, std::nullopt,
                QStringLiteral("2.5 to 3.5 s by its rule; floor: on the sample catalogue")});
    report.add({QStringLiteral("start-up: main window painted, after the splash's end"),
                measured.afterSplash, floor.afterSplash, 200.0,
                QStringLiteral("shown (Show) %1 ms after, painted %2 ms after the program "
                               "started; median of %3 processes; floor: on the sample catalogue")
                    .arg(measured.shownAfterSplash.median, 0, 'f', 0)
                    .arg(measured.whole.median, 0, 'f', 0)
                    .arg(measured.afterSplash.runs)});
    report.add({QStringLiteral("Access (Jet): main window painted, after the splash's end"),
                jet.afterSplash, measured.afterSplash, 200.0,
                QStringLiteral("the same catalogue as an Access file; painted %1 ms after the "
                               "program started; floor: the SQLite catalogue above")
                    .arg(jet.whole.median, 0, 'f', 0)});
}
