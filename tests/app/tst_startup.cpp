/*
 * Tests the start-up sequence: the splash's deadline rounding, its wait on a stepped clock (also
 * across midnight), its missing close button, and the order in which the main window replaces it.
 * SteppingClock installs itself as the toolkit's time-of-day source for its lifetime and advances
 * by a fixed step at each reading, so waits end after a known number of readings without real time
 * passing. WindowJournal watches show and hide events of frm_ windows application-wide and records
 * the splash's Listo flag and visibility at each. Start-up runs through
 * tk::runOrEnd(Module1::Main), with message boxes and program ends recorded by the test support.
 */
#include "app/Module1.h"
#include "app/frm_Principal.h"
#include "app/frm_Splash.h"
#include "db/Catalogue.h"
#include "toolkit/Services.h"

#include "TestSupport.h"

#include <QtTest>

namespace {

// A time-of-day clock that moves on by a fixed step at every reading.
class SteppingClock
{
public:
    // The installed function captures this, so the destructor must clear it before the object
    // goes.
    SteppingClock(double start, double step) : m_now(start), m_step(step)
    {
        tk::setClockForTesting([this] {
            // The value returned is the one before the step, so the first reading equals start.
            const double reading = m_now;
            m_now += m_step;
            // Wraps at 86400 s to stay a time of day: 86399.99 plus 0.01 reads next as 0.0.
            if (m_now >= 86400.0)
                m_now -= 86400.0;
            // Counted so the midnight test can bound how much clock the wait used.
            ++m_readings;
            return reading;
        });
    }
    ~SteppingClock() { tk::setClockForTesting(nullptr); }
    double now() const { return m_now; }
    int readings() const { return m_readings; }

private:
    double m_now;
    double m_step;
    int m_readings = 0;
};

// Notes, for every top-level window shown or hidden, its name and the splash's flag.
class WindowJournal : public QObject
{
public:
    // Installed on the application, so it sees events for every window, not just one.
    WindowJournal() { qApp->installEventFilter(this); }
    ~WindowJournal() override { qApp->removeEventFilter(this); }
    QStringList entries;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only top-level windows whose object name starts with "frm_" are noted; child widgets and
        // other windows are ignored.
        if (widget && widget->isWindow() && widget->objectName().startsWith(QLatin1String("frm_"))
            && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            // hasDefault is checked first, so the journal never calls Default() when no splash
            // exists.
            const bool listo = frm_Splash::hasDefault() && frm_Splash::Default().Listo;
            const bool splashVisible
                = frm_Splash::hasDefault() && frm_Splash::Default().isVisible();
            entries << QStringLiteral("%1 %2 listo=%3 splash=%4")
                           .arg(event->type() == QEvent::Show ? QLatin1String("show")
                                                              : QLatin1String("hide"),
                                widget->objectName(), QString::number(listo),
                                QString::number(splashVisible));
        }
        // Returning false lets every event go on to its widget unchanged.
        return false;
    }
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // A recorder of program ends is live while the forms drop, as it is in the tests that run
        // start-up.
        testing::EndRecorder ends;
        tk::dispatch([] {
            frm_Principal::dropDefault();
            frm_Splash::dropDefault();
        });
        testing::flushEvents();
    }

    // The deadline is clock plus 3, rounded half to even: 100.4 gives 103.4 and so 103; 100.5
    // gives 103.5 and so 104; 101.5 gives 104.5, which also rounds to 104.
    void deadlineRoundsHalfToEven_data()
    {
        QTest::addColumn<double>("clock");
        QTest::addColumn<int>("deadline");
        QTest::newRow("100.4") << 100.4 << 103;
        QTest::newRow("100.6") << 100.6 << 104;
        QTest::newRow("100.5 (103.5 to even)") << 100.5 << 104;
        QTest::newRow("101.5 (104.5 to even)") << 101.5 << 104;
        QTest::newRow("10:00:00.4") << 36000.4 << 36003;
    }
    void deadlineRoundsHalfToEven()
    {
        QFETCH(double, clock);
        QFETCH(int, deadline);
        // splashDeadline is called directly with the clock value; no clock is installed.
        QCOMPARE(frm_Splash::splashDeadline(clock), deadline);
    }

    void splashWaitsUntilTheWholeSecond_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::newRow("10:00:00.4 ends at 10:00:03") << 36000.4 << 36003.0;
        QTest::newRow("10:00:00.6 ends at 10:00:04") << 36000.6 << 36004.0;
        // 36001.5 plus 3 is 36004.5, which rounds to even 36004, so the wait ends at 10:00:04.
        QTest::newRow("10:00:01.5 ends at 10:00:04") << 36001.5 << 36004.0;
    }
    void splashWaitsUntilTheWholeSecond()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        // A 0.01 s step means the wait ends within one step of the deadline.
        SteppingClock clock(start, 0.01);
        frm_Splash::Default().Show();
        QVERIFY(frm_Splash::Default().Listo);
        // The last reading was the first at or past the deadline.
        QVERIFY(clock.now() - 0.01 >= end - 1e-9);
        QVERIFY(clock.now() - 0.01 < end + 0.01);
    }

    void splashWaitEndsAcrossMidnight()
    {
        // Starts 0.4 s before midnight, so the deadline lies past the wrap.
        SteppingClock clock(86399.6, 0.01);
        frm_Splash::Default().Show();
        QVERIFY(frm_Splash::Default().Listo);
        // 23:59:59.6 + 3 is 00:00:02.6, rounded to 00:00:03: 3.4 s of clock in all.
        QVERIFY(clock.readings() * 0.01 <= 3.5);
        // After the wrap the clock reads just past 00:00:03.
        QVERIFY(clock.now() >= 3.0 && clock.now() < 3.1);
    }

    void splashOffersNoClose()
    {
        // Steps of 0.5 s from 100.0 reach the deadline of 103 within a few readings.
        SteppingClock clock(100.0, 0.5);
        frm_Splash &splash = frm_Splash::Default();
        splash.Show();
        QVERIFY(!(splash.window()->windowFlags() & Qt::WindowCloseButtonHint));
        // The close request must be ignored: the splash stays loaded and visible.
        splash.window()->close();
        QVERIFY(splash.isLoaded());
        QVERIFY(splash.isVisible());
    }

    void mainWindowReplacesTheSplashOnlyAfterTheDelay()
    {
        // An application folder with one catalogue entry, plus its documents on disk, so start-up
        // can succeed.
        testing::AppFolder folder({{1, "Cuentos", "Primaria", "Lengua y literatura",
                                    "https://example.org", std::nullopt}});
        folder.writeDocuments();
        testing::MsgBoxRecorder boxes;
        testing::EndRecorder ends;
        // From 500.0 in 0.05 s steps, the deadline of 503 comes after about 60 readings.
        SteppingClock clock(500.0, 0.05);
        WindowJournal journal;

        // Runs the whole start-up; an end it asks for is recorded instead of taken, and must not
        // happen here.
        tk::runOrEnd(Module1::Main);

        QVERIFY2(ends.codes.empty(), "the start-up ended the program");
        // On failure, the first recorded prompt is printed.
        QVERIFY2(boxes.boxes.empty(),
                 qPrintable(boxes.boxes.empty() ? QString() : boxes.boxes[0].prompt));
        // The main window shows only once Listo is set while the splash is still up, and the
        // splash hides afterwards, never before.
        QCOMPARE(
            journal.entries,
            QStringList({"show frm_Splash listo=0 splash=1", "show frm_Principal listo=1 splash=1",
                         "hide frm_Splash listo=1 splash=0"}));
        QVERIFY(!frm_Splash::hasDefault());
        QVERIFY(frm_Principal::Default().isVisible());
        // After start-up, only the main window remains among the toolkit's forms.
        QCOMPARE(tk::Forms().size(), size_t(1));
    }

    // The catalogue is read while the splash waits, and the main window's connection takes
    // that read instead of reading the file again.
    void catalogueIsReadWhileTheSplashWaits()
    {
        testing::AppFolder folder({{1, "Cuentos", "Primaria", "Lengua y literatura",
                                    "https://example.org", std::nullopt}});
        folder.writeDocuments();
        testing::MsgBoxRecorder boxes;
        testing::EndRecorder ends;
        // The read counter is global, so the test compares against its value before start-up.
        const quint64 before = db::Catalogue::readsSoFar();
        bool readDuringSplash = false;
        double now = 500.0;
        // The splash's time stands still until the read has ended, or for long enough that
        // a read begun with the splash would have.
        QDeadlineTimer patience(std::chrono::seconds(20));
        // While no read has been counted and patience lasts, every reading returns the same time
        // after a 1 ms sleep, so the splash's wait cannot end first; after that, time moves 0.05 s
        // a reading.
        tk::setClockForTesting([&] {
            // readDuringSplash latches: once true, the counter is no longer checked.
            if (!readDuringSplash && !patience.hasExpired()) {
                readDuringSplash = db::Catalogue::readsSoFar() > before;
                if (!readDuringSplash) {
                    QThread::msleep(1);
                    return now;
                }
            }
            return now += 0.05;
        });

        tk::runOrEnd(Module1::Main);
        // Reset before the checks; an early return from a failing check would otherwise leave a
        // function installed that refers to this test's locals.
        tk::setClockForTesting(nullptr);

        QVERIFY2(ends.codes.empty(), "the start-up ended the program");
        QVERIFY2(boxes.boxes.empty(),
                 qPrintable(boxes.boxes.empty() ? QString() : boxes.boxes[0].prompt));
        QVERIFY(readDuringSplash);
        // Exactly one read in all: the main window took the splash's read rather than reading the
        // file again.
        QCOMPARE(db::Catalogue::readsSoFar(), before + 1);
        QVERIFY(frm_Principal::Default().isVisible());
    }

    void missingCatalogueEndsWithTheErrorAndNoMainWindow()
    {
        testing::AppFolder folder;
        // The catalogue file is removed, so start-up must fail on it.
        QFile::remove(folder.file("fichas.mdb"));
        folder.writeDocuments();
        testing::MsgBoxRecorder boxes;
        testing::EndRecorder ends;
        SteppingClock clock(500.0, 0.05);
        WindowJournal journal;

        tk::runOrEnd(Module1::Main);

        // One end, with code 1, and one message naming the missing file.
        QCOMPARE(ends.codes, std::vector<int>({1}));
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QVERIFY(boxes.boxes[0].prompt.contains(QLatin1String("fichas.mdb")));
        // The splash still reached Listo before the error ended start-up.
        QVERIFY(frm_Splash::Default().Listo);
        // No entry may record the main window being shown.
        for (const QString &entry : journal.entries)
            QVERIFY2(!entry.startsWith(QLatin1String("show frm_Principal")), qPrintable(entry));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
