#include "toolkit/grid/GridCells.h"

#include <QRandomGenerator>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// The plainest store: one QString a cell.
struct Reference
{
    int rows, cols;
    std::vector<QString> cells;

    Reference(int r, int c) : rows(r), cols(c), cells(size_t(r * c)) { }
    QString &at(int r, int c) { return cells[size_t(r * cols + c)]; }
    void resizeRows(int r)
    {
        cells.resize(size_t(r * cols));
        rows = r;
    }
    void resizeCols(int c)
    {
        std::vector<QString> next(size_t(rows * c));
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < std::min(c, cols); ++k)
                next[size_t(r * c + k)] = at(r, k);
        cells = std::move(next);
        cols = c;
    }
};

bool sameCells(const tk::GridCells &store, Reference &reference)
{
    for (int r = 0; r < reference.rows; ++r)
        for (int c = 0; c < reference.cols; ++c)
            if (store.text(r, c) != reference.at(r, c))
                return false;
    return true;
}

QString textOfKind(QRandomGenerator &random, int kind)
{
    switch (kind) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("Fichas de lectura nº %1").arg(random.bounded(1000));
    case 2:
        return QStringLiteral("Ω €uro 😀 %1").arg(random.bounded(1000)); // beyond Latin-1
    case 3: // one of a few, as a column of levels
        return QStringList{QStringLiteral("Primaria"), QStringLiteral("Educación Infantil"),
                           QStringLiteral("Ω Secundaria"), QStringLiteral("Infantil")}
            .at(int(random.bounded(4)));
    case 4: // a card number, up to ten digits, leading zeros too
        return QString::number(random.bounded(10000000000ll))
            .rightJustified(int(random.bounded(11)), QLatin1Char('0'));
    default:
        return QString(int(random.bounded(70000)) + 1, QLatin1Char('a' + random.bounded(26)));
    }
}

} // namespace

class TestGridCells : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void heldTextsUpToTheirLimit();
    void utf8Bytes_data();
    void utf8Bytes();
    void followsThePlainestStore_data();
    void followsThePlainestStore();
    void rewrittenCellsDoNotPileUp();
    void textsAfterALargeOne();
    void numbersAndLevels();
};

void TestGridCells::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ASCII") << QStringLiteral("TITULO");
    QTest::newRow("Latin-1") << QStringLiteral("Educación artística y ñandú");
    QTest::newRow("beyond Latin-1") << QStringLiteral("Ciudadanía – ética €");
    QTest::newRow("surrogate pair") << QStringLiteral("Libro 📚 de cuentos");
    // Latin-1 is narrowed sixteen characters at a time: the first one beyond it in each half
    // of a block, after the blocks, and in a text shorter than one.
    QTest::newRow("ÿ, the last of Latin-1") << QString(40, QChar(0xFF));
    QTest::newRow("beyond Latin-1 in a block's first half")
        << QStringLiteral("abcdefghijklmnopabcĀefghijklmnop");
    QTest::newRow("beyond Latin-1 last in a block")
        << QStringLiteral("abcdefghijklmnopabcdefghijklmnoĀxyz");
    QTest::newRow("beyond Latin-1 after the blocks") << QStringLiteral("abcdefghijklmnopqĀ");
    QTest::newRow("beyond Latin-1 in a block of eight")
        << QStringLiteral("abcdefghijklmnopabcdĀfgxyz");
    QTest::newRow("shorter than a block") << QStringLiteral("ñĀ");
    QTest::newRow("NUL inside") << QString(QStringLiteral("a\0b")).append(QChar(0));
    // Up to eight digits are kept in the cell's reference.
    QTest::newRow("eight digits") << QStringLiteral("98765432");
    QTest::newRow("nine digits") << QStringLiteral("987654321");
    QTest::newRow("leading zeros") << QStringLiteral("0070");
    QTest::newRow("digits and a letter") << QStringLiteral("12a4");
    QTest::newRow("a digit beyond ASCII") << QStringLiteral("12٣4");
    QTest::newRow("larger than a chunk") << QString(100000, QChar(0x00E9));
    QTest::newRow("wide, larger than a chunk") << QString(40000, QChar(0x20AC));
}

void TestGridCells::texts()
{
    QFETCH(QString, text);
    tk::GridCells store(3, 2);
    store.set(1, 1, QStringLiteral("vecino"));
    store.set(2, 0, text);
    // The same text given as UTF-8 reads back the same, and so does UTF-8 that another keeps:
    // the grid keeps it alive.
    const QByteArray utf8 = text.toUtf8();
    store.set(0, 1, QUtf8StringView(utf8));
    std::weak_ptr<const QByteArray> kept;
    {
        const auto keeper = std::make_shared<const QByteArray>(utf8);
        kept = keeper;
        store.set(1, 0, QUtf8StringView(*keeper), keeper);
    }
    QCOMPARE(store.text(2, 0), text);
    QCOMPARE(store.text(0, 1), text);
    QCOMPARE(store.text(1, 0), text);
    QCOMPARE(store.text(1, 1), QStringLiteral("vecino"));
    QCOMPARE(store.text(0, 0), QString());
    store.clear();
    QVERIFY(kept.expired());
    QCOMPARE(store.text(1, 0), QString());
}

// What another keeps is referred to up to 8,191 bytes; a longer text is copied, and the grid
// then does not keep its keeper.
void TestGridCells::heldTextsUpToTheirLimit()
{
    for (const qsizetype size : {qsizetype(8191), qsizetype(8192)}) {
        tk::GridCells store(1, 2);
        const auto keeper = std::make_shared<const QByteArray>(QByteArray(size - 2, 'a')
                                                               + QByteArray("\xC3\xB1"));
        store.set(0, 1, QUtf8StringView(*keeper), keeper);
        QCOMPARE(store.text(0, 1), QString(size - 2, u'a') + u'\u00F1');
        QCOMPARE(keeper.use_count(), size < 8192 ? 2 : 1);
    }
}

// UTF-8 is decoded as Qt decodes it, malformed bytes included.
void TestGridCells::utf8Bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("a lead byte at the end") << QByteArray("Educaci\xC3");
    QTest::newRow("a lead byte then no continuation") << QByteArray("Educaci\xC3on");
    QTest::newRow("an overlong NUL") << QByteArray("a\xC0\x80"
                                                   "b");
    QTest::newRow("an overlong é") << QByteArray("caf\xC1\xA9");
    QTest::newRow("a lone continuation byte") << QByteArray("\xA9t\xC3\xADtulo");
    QTest::newRow("a byte never in UTF-8") << QByteArray("\xFF\xFE");
    QTest::newRow("a lead byte ending a block of sixteen") << QByteArray("abcdefghijklmno\xC3\xB1"
                                                                         "abcdefghijklmno\xC3");
    QTest::newRow("a three-byte character ending eight ASCII")
        << QByteArray("abcdefgh\xE2\x82\xAC");
    QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBFT\xC3\xADtulo");
}

void TestGridCells::utf8Bytes()
{
    QFETCH(QByteArray, bytes);
    tk::GridCells store(1, 1);
    store.set(0, 0, QUtf8StringView(bytes));
    QCOMPARE(store.text(0, 0), QString::fromUtf8(bytes));
}

void TestGridCells::followsThePlainestStore_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2") << 2u;
    QTest::newRow("seed 3") << 3u;
}

// Random writes, reshapes and clears; after each step every cell reads as in the plain store.
// A clear lets go of every keeper of held text.
void TestGridCells::followsThePlainestStore()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    tk::GridCells store(2, 2);
    Reference reference(2, 2);
    std::vector<std::weak_ptr<const QByteArray>> keepers;
    for (int step = 0; step < 3000; ++step) {
        const int what = int(random.bounded(100));
        if (what < 80) {
            const int r = int(random.bounded(reference.rows));
            const int c = int(random.bounded(reference.cols));
            const int kind = what < 2 ? 5 : int(random.bounded(5));
            const QString text = textOfKind(random, kind);
            // Any way in: held text stands among texts kept here as they move.
            switch (random.bounded(3)) {
            case 0:
                store.set(r, c, text);
                break;
            case 1:
                store.set(r, c, QUtf8StringView(text.toUtf8()));
                break;
            default: {
                const auto keeper = std::make_shared<const QByteArray>(text.toUtf8());
                keepers.push_back(keeper);
                store.set(r, c, QUtf8StringView(*keeper), keeper);
                break;
            }
            }
            reference.at(r, c) = text;
        } else if (what < 92) {
            const int rows = 1 + int(random.bounded(40));
            store.resizeRows(rows);
            reference.resizeRows(rows);
        } else if (what < 99) {
            const int cols = 1 + int(random.bounded(6));
            store.resizeCols(reference.rows, cols);
            reference.resizeCols(cols);
        } else {
            store.clear();
            for (QString &cell : reference.cells)
                cell.clear();
            for (const std::weak_ptr<const QByteArray> &keeper : keepers)
                QVERIFY(keeper.expired());
            keepers.clear();
        }
        QVERIFY2(sameCells(store, reference), qPrintable(QStringLiteral("step %1").arg(step)));
    }
}

void TestGridCells::rewrittenCellsDoNotPileUp()
{
    tk::GridCells store(2, 2);
    store.set(0, 0, QStringLiteral("cabecera"));
    const QString text(1000, QLatin1Char('x'));
    for (int i = 0; i < 10000; ++i)
        store.set(1, 1, text + QString::number(i));
    QCOMPARE(store.text(0, 0), QStringLiteral("cabecera"));
    QCOMPARE(store.text(1, 1), text + QString::number(9999));
    // Ten megabytes were written; what is kept stays within a few chunks.
    QVERIFY2(store.usedBytes() < 4 * 64 * 1024, qPrintable(QString::number(store.usedBytes())));
}

// A text of more than a chunk from UTF-8 leaves room behind it, since its characters take
// fewer bytes than its UTF-8; the texts that follow still read back.
void TestGridCells::textsAfterALargeOne()
{
    tk::GridCells store(4, 1);
    const QString large(100000, QChar(0x00E9));
    store.set(0, 0, QUtf8StringView(large.toUtf8()));
    store.set(1, 0, QStringLiteral("Primaria"));
    store.set(2, 0, QUtf8StringView("Secundaria"));
    store.set(3, 0, QStringLiteral("Ω"));
    QCOMPARE(store.text(0, 0), large);
    QCOMPARE(store.text(1, 0), QStringLiteral("Primaria"));
    QCOMPARE(store.text(2, 0), QStringLiteral("Secundaria"));
    QCOMPARE(store.text(3, 0), QStringLiteral("Ω"));
}

// Card numbers of up to eight digits are kept in their cells' references: a column of them
// takes no chunk. A column of a few levels, written and then rewritten, reads back right.
void TestGridCells::numbersAndLevels()
{
    const QStringList levels{QStringLiteral("Educación Infantil"), QStringLiteral("Primaria"),
                             QStringLiteral("Secundaria – ESO")};
    const QByteArray levelsUtf8[] = {levels[0].toUtf8(), levels[1].toUtf8(), levels[2].toUtf8()};
    constexpr int kRows = 100000;
    tk::GridCells store(kRows, 2);
    // Either way in, as the search grid's fill gives them.
    const auto write = [&](int r, int c, const QString &text, const QByteArray &utf8) {
        if (r % 2 == 0)
            store.set(r, c, text);
        else
            store.set(r, c, QUtf8StringView(utf8));
    };
    for (int r = 0; r < kRows; ++r) {
        const QString number = QString::number(r);
        write(r, 0, number, number.toUtf8());
    }
    QCOMPARE(store.usedBytes(), qsizetype(0));
    for (int r = 0; r < kRows; ++r)
        write(r, 1, levels[r % 3], levelsUtf8[r % 3]);
    for (int r = 0; r < kRows; r += 997) {
        QCOMPARE(store.text(r, 0), QString::number(r));
        QCOMPARE(store.text(r, 1), levels[r % 3]);
    }
    for (int r = 0; r < kRows; ++r)
        write(r, 1, levels[(r + 1) % 3], levelsUtf8[(r + 1) % 3]);
    for (int r = 0; r < kRows; r += 997)
        QCOMPARE(store.text(r, 1), levels[(r + 1) % 3]);
}

QTEST_APPLESS_MAIN(TestGridCells)
#include "tst_gridcells.moc"
