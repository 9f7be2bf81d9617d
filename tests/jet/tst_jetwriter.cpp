// Files of the fixture writer, read back through the snapshot and through mdbtools.
#include "JetTestSupport.h"

#include "common/Error.h"
#include "db/Catalogue.h"
#include "db/Connection.h"
#include "db/EngineLimits.h"
#include "db/jet/JetHeader.h"
#include "db/jet/JetSnapshot.h"
#include "jetwriter/JetWriter.h"
#include "process/ProcessSettings.h"

#include <QDate>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <clocale>

using jetwriter::Column;
using jetwriter::ColumnType;
using jetwriter::Row;
using jetwriter::Table;

namespace {

// Cards with what real catalogues hold: Nulls, empty texts, accents, apostrophes, quotes,
// commas and line breaks, characters that Jet's compression cannot take, memos of every
// length.
QList<Row> cards(int count, const QList<int> &memoLengths)
{
    // There are six titles, and each card appends its own number, so no two titles are equal. They
    // include characters outside Latin-1 (Ā, the curly quotes, the en dash and €).
    const QStringList titles = {QStringLiteral("Él niño y la cigüeña"),
                                QStringLiteral("L'aigua: cicle i usos"),
                                QStringLiteral("¿Qué es un \"ecosistema\"?"),
                                QStringLiteral("Ñandúes, ñus y ñoquis"),
                                QStringLiteral("Ābaco de Āfrica"),
                                QStringLiteral("“Comillas” – y € 10")};
    QList<Row> rows;
    // Ids start at 1; a count of 0 gives an empty table.
    for (int i = 1; i <= count; ++i) {
        // With no lengths, each memo holds two lines. Otherwise card i gets memoLengths[i % size]
        // copies of one letter: with {0, 1000, 3000, 5000, 20000}, card 3 gets 5000 'd's ('a' +
        // 3).
        const QString memo = memoLengths.isEmpty()
            ? QStringLiteral("Resumen %1.\nSegunda línea.").arg(i)
            : QString(memoLengths[i % memoLengths.size()], QChar(u'a' + i % 26));
        // Title Null every 17th card, level Null every 5th, descriptor empty text every 7th,
        // seventh field always Null, ninth always empty text, image Null every 3rd, and last field
        // empty text every 4th.
        rows.append(Row{
            i,
            i % 17 == 0 ? QVariant() : QVariant(titles[i % titles.size()] + QString::number(i)),
            i % 5 == 0 ? QVariant() : QVariant(QStringLiteral("Primaria, Secundaria")),
            QStringLiteral("http://ejemplo.es/ficha%1.pdf").arg(i),
            i % 7 == 0 ? QVariant(QString()) : QVariant(QStringLiteral("Ciencias, Lengua")),
            QStringLiteral("O'Donnell, Begoña"),
            QVariant(),
            QStringLiteral("2001"),
            QString(),
            QStringLiteral("Español"),
            memo,
            i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("ficha%1.jpg").arg(i)),
            i % 4 == 0 ? QVariant(QString()) : QVariant(QStringLiteral("Obs. 'última'")),
        });
    }
    return rows;
}

// Turns a written row into the values the snapshot is expected to return. An invalid variant
// becomes Null except in Boolean columns, which read back as 0. Booleans become 0 or 1 and Long
// and Integer values become qint64, Double stays double, and every other type is compared as text.
QVariantList expected(const Row &row, const QList<Column> &columns)
{
    QVariantList values;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QVariant &v = row[i];
        if (!v.isValid())
            values.append(columns[i].type == ColumnType::Boolean ? QVariant(0LL) : QVariant());
        else if (columns[i].type == ColumnType::Boolean)
            values.append(QVariant(v.toBool() ? 1LL : 0LL));
        else if (columns[i].type == ColumnType::Long || columns[i].type == ColumnType::Integer)
            values.append(QVariant(v.toLongLong()));
        else if (columns[i].type == ColumnType::Double)
            values.append(QVariant(v.toDouble()));
        else
            values.append(QVariant(v.toString()));
    }
    return values;
}

// Requires the catalogue to refuse to open with an orlaneva::Error carrying this number, a
// description starting with this text, and the file's path. Returning normally fails the test with
// "opened".
void expectError(const QString &path, int number, const QString &start)
{
    try {
        db::openCatalogue(path);
        QFAIL("opened");
    } catch (const orlaneva::Error &e) {
        QCOMPARE(e.number(), number);
        QVERIFY2(e.description().startsWith(start), qPrintable(e.description()));
        QVERIFY(e.description().contains(path));
    }
}

} // namespace

// Each test writes its own named file into one temporary directory, which is removed with the
// object.
class tst_JetWriter : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void password_data();
    void password();
    void charactersOutsideTheBmp();
    void overlongTableName();
    void valuesIgnoreLocaleAndCharset();
    void damagedDataPageIsTold_data();
    void damagedDataPageIsTold();
    void readingPastItsTimeIsTold();
    void memoChainCutShortIsTold();

private:
    QString write(const QString &name, const QList<Table> &tables,
                  const jetwriter::Options &options = {});
    QTemporaryDir m_dir;
};

// The file name is relative to the temporary directory; the full path is returned so it can be
// opened again.
QString tst_JetWriter::write(const QString &name, const QList<Table> &tables,
                             const jetwriter::Options &options)
{
    const QString path = m_dir.filePath(name);
    jetwriter::writeDatabase(path, tables, options);
    return path;
}

// Each row sets the card count, the memo lengths, and whether the writer compresses text and
// references usage maps of pages. The 400-card rows fill more than one data page.
void tst_JetWriter::roundTrip_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("memoLengths");
    QTest::addColumn<bool>("compress");
    QTest::addColumn<bool>("referenceMaps");
    QTest::newRow("empty table") << 0 << QList<int>() << true << false;
    QTest::newRow("one page") << 4 << QList<int>() << true << false;
    QTest::newRow("several pages") << 400 << QList<int>() << true << false;
    QTest::newRow("uncompressed text") << 60 << QList<int>() << false << false;
    QTest::newRow("usage map of pages") << 400 << QList<int>() << true << true;
    // 0 and 1000 inline, 3000 on a long-value page, 5000 and 20000 chained over pages.
    QTest::newRow("memos of every length")
        << 30 << QList<int>{0, 1000, 3000, 5000, 20000} << true << false;
    QTest::newRow("uncompressed long memos")
        << 12 << QList<int>{1000, 3000, 9000} << false << false;
}

// Writes Ficha and a second table whose name contains a blank. It requires the snapshot to give
// back the same column names and exactly the expected values in order, the export to agree with
// the snapshot, and mdbtools to list both tables in the order they were written.
void tst_JetWriter::roundTrip()
{
    QFETCH(int, count);
    QFETCH(QList<int>, memoLengths);
    QFETCH(bool, compress);
    QFETCH(bool, referenceMaps);
    jetwriter::Options options;
    options.compressText = compress;
    options.referenceUsageMaps = referenceMaps;
    const Table ficha{QStringLiteral("Ficha"), jetwriter::fichaColumns(),
                      cards(count, memoLengths)};
    // Texto takes a third member, 20, which the writer receives along with its type; the second
    // row's Null checks a Null in a table other than Ficha.
    const Table other{QStringLiteral("Otra tabla"),
                      {{QStringLiteral("Clave"), ColumnType::Long},
                       {QStringLiteral("Texto"), ColumnType::Text, 20}},
                      {{1, QStringLiteral("uno")}, {2, QVariant()}}};
    // The file is named after the data tag, so each row writes and reads its own file.
    const QString path
        = write(QStringLiteral("%1.mdb").arg(QTest::currentDataTag()), {ficha, other}, options);

    const auto snapshot = db::jet::readSnapshot(path);
    for (const Table &table : {ficha, other}) {
        const jettest::Rows rows = jettest::snapshotRows(snapshot.get(), table.name);
        QStringList names;
        for (const Column &c : table.columns)
            names.append(c.name);
        QCOMPARE(rows.columns, names);
        QCOMPARE(rows.rows.size(), table.rows.size());
        for (qsizetype r = 0; r < table.rows.size(); ++r)
            QCOMPARE(rows.rows[r], expected(table.rows[r], table.columns));
        const QString difference = jettest::differenceFromExport(snapshot.get(), path, table.name);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
    QString error;
    QCOMPARE(jettest::mdbTables(path, &error), (QStringList{ficha.name, other.name}));
}

// Each row pairs a password with a creation value, covering an accent, twenty characters and a
// creation value of zero.
void tst_JetWriter::password_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<double>("created");
    QTest::newRow("plain") << "secreto" << 44568.68;
    QTest::newRow("accented") << "contraseña" << 38135.74;
    QTest::newRow("twenty characters") << "abcdefghijklmnopqrst" << 1.5;
    QTest::newRow("created at zero") << "x" << 0.0;
}

// The password must be recoverable from the header and must make db::openCatalogue refuse the file
// with the password error, while mdb-export still reads all three cards.
void tst_JetWriter::password()
{
    QFETCH(QString, password);
    QFETCH(double, created);
    jetwriter::Options options;
    options.password = password;
    options.creationDate = created;
    const QString path
        = write(QStringLiteral("password-%1.mdb").arg(QTest::currentDataTag()),
                {{QStringLiteral("Ficha"), jetwriter::fichaColumns(), cards(3, {})}}, options);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the first 4096 bytes, the first page, are handed to parseHeader.
    const auto header = db::jet::parseHeader(file.read(4096));
    QVERIFY(header);
    QVERIFY(header->passwordSet);
    QCOMPARE(header->password, password);
    expectError(path, -2147217843, QStringLiteral("La contraseña no es válida."));
    // libmdb itself ignores the password: the file is otherwise whole.
    QString error;
    QCOMPARE(jettest::mdbExport(path, QStringLiteral("Ficha"), &error).rows.size(), 3);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_JetWriter::charactersOutsideTheBmp()
{
    // libmdb's own conversion turns these into '?'; the snapshot keeps them.
    const QString text = QStringLiteral("Mapa 🌍 y 𝄞");
    // Half a pair, as a careless writer may leave it, becomes U+FFFD.
    const QString lone = QString(QChar(0xD83C)) + QStringLiteral("y");
    // A low half left alone at the end of a string, the counterpart of the high half that starts
    // lone.
    const QString loneEnd = QStringLiteral("z") + QString(QChar(0xDF0D));
    const Table table{QStringLiteral("Ficha"),
                      {{QStringLiteral("Id"), ColumnType::Long},
                       {QStringLiteral("TITULO"), ColumnType::Text},
                       {QStringLiteral("RESUMEN"), ColumnType::Memo}},
                      {{1, text, text}, {2, lone, loneEnd}}};
    const QString path = write(QStringLiteral("astral.mdb"), {table});
    const auto snapshot = db::jet::readSnapshot(path);
    const jettest::Rows rows = jettest::snapshotRows(snapshot.get(), QStringLiteral("Ficha"));
    // Id comes back as a qint64; both text columns must keep the astral characters unchanged.
    QCOMPARE(rows.rows.value(0), (QVariantList{1LL, text, text}));
    QCOMPARE(rows.rows.value(1),
             (QVariantList{2LL, QStringLiteral("\uFFFDy"), QStringLiteral("z\uFFFD")}));
    // mdb-export reads the same rows, with '?' for what it cannot convert.
    QString error;
    const jettest::Rows exported = jettest::mdbExport(path, QStringLiteral("Ficha"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(exported.rows.size(), 2);
    // Only the Id and the start of the title are checked, because mdb-export puts '?' in place of
    // what it cannot convert.
    QCOMPARE(exported.rows[0][0].toString(), QStringLiteral("1"));
    QVERIFY(exported.rows[0][1].toString().startsWith(QStringLiteral("Mapa ")));
}

void tst_JetWriter::overlongTableName()
{
    // Access keeps names to 64 characters; a damaged catalogue may hold 200 two-byte ones,
    // more than the 256 bytes libmdb keeps of a name. The table is read under the shorter name.
    const QString name(200, QChar(u'ñ'));
    const QString path = write(QStringLiteral("long-name.mdb"),
                               {{name, {{QStringLiteral("Id"), ColumnType::Long}}, {{42}}}});
    // The snapshot is a SQLite database, so the table name actually stored is read from
    // sqlite_schema, assumed to list this table in its first row.
    const auto snapshot = db::jet::readSnapshot(path);
    sqlite3_stmt *statement = nullptr;
    QCOMPARE(sqlite3_prepare_v2(snapshot.get(), "SELECT name FROM sqlite_schema", -1, &statement,
                                nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    const QString stored
        = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    // Any cut is accepted as long as the first 100 characters survive and the name is shorter than
    // the 200 written.
    QVERIFY2(stored.startsWith(QString(100, QChar(u'ñ'))) && stored.size() < name.size(),
             qPrintable(stored));
    QCOMPARE(jettest::snapshotRows(snapshot.get(), stored).rows,
             (QList<QVariantList>{{QVariant(42LL)}}));
}

void tst_JetWriter::valuesIgnoreLocaleAndCharset()
{
    // Days are counted from 1899-12-30, with the time as a fraction of a day: 13:45:30 is 49530 /
    // 86400 of a day. In the second row, 0.75 reads back as 18:00 on day zero.
    const double leapDay
        = QDate(1899, 12, 30).daysTo(QDate(2024, 2, 29)) + (13 * 3600 + 45 * 60 + 30) / 86400.0;
    const Table table{QStringLiteral("Año"),
                      {{QStringLiteral("Descripción"), ColumnType::Text},
                       {QStringLiteral("Precio"), ColumnType::Double},
                       {QStringLiteral("Fecha"), ColumnType::DateTime},
                       {QStringLiteral("Activo"), ColumnType::Boolean},
                       {QStringLiteral("Cantidad"), ColumnType::Integer}},
                      {{QStringLiteral("Cigüeña"), 1234.5, leapDay, true, -5},
                       {QString(), -0.25, 0.75, false, 32767},
                       {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}}};
    // Before 1899-12-30 the whole days count back and the time still runs forward; mdb-export
    // leaves such dates unformatted, so this table is only read by the snapshot.
    const Table old{QStringLiteral("Antiguas"),
                    {{QStringLiteral("Fecha"), ColumnType::DateTime}},
                    {{-1.25}, {-0.5}, {-36522.0}}};
    const QString path = write(QStringLiteral("locale.mdb"), {table, old});

    // A decimal comma where the machine has such a locale, and a charset libmdb would
    // otherwise convert names and text into.
    const QByteArray previous = std::setlocale(LC_ALL, nullptr);
    bool comma = false;
    // The first of these locales the machine has is kept; comma records whether any was found, and
    // only decides the message at the end.
    for (const char *name : {"es_ES.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.utf8"})
        if (std::setlocale(LC_ALL, name)) {
            comma = true;
            break;
        }
    // The environment's charset is overruled at start-up, once, before any thread runs.
    qputenv("MDBICONV", "ISO-8859-1");
    qputenv("MDB_JET3_CHARSET", "CP437");
    process::configure();
    std::shared_ptr<sqlite3> snapshot;
    // The locale is restored before rethrowing, so a failed read does not leave the later tests
    // running with a decimal comma.
    try {
        snapshot = db::jet::readSnapshot(path);
    } catch (...) {
        std::setlocale(LC_ALL, previous.constData());
        throw;
    }
    std::setlocale(LC_ALL, previous.constData());
    // After configure and the read, the variable must no longer be in the environment.
    QVERIFY(!qEnvironmentVariableIsSet("MDB_JET3_CHARSET"));

    const jettest::Rows rows = jettest::snapshotRows(snapshot.get(), QStringLiteral("Año"));
    QCOMPARE(rows.columns,
             (QStringList{QStringLiteral("Descripción"), QStringLiteral("Precio"),
                          QStringLiteral("Fecha"), QStringLiteral("Activo"),
                          QStringLiteral("Cantidad")}));
    QCOMPARE(rows.rows.value(0),
             (QVariantList{QStringLiteral("Cigüeña"), 1234.5, QStringLiteral("2024-02-29 13:45:30"),
                           1LL, -5LL}));
    QCOMPARE(rows.rows.value(1),
             (QVariantList{QString(), -0.25, QStringLiteral("1899-12-30 18:00:00"), 0LL, 32767LL}));
    // An all-Null row reads back Null everywhere except the Boolean, which reads 0.
    QCOMPARE(rows.rows.value(2),
             (QVariantList{QVariant(), QVariant(), QVariant(), 0LL, QVariant()}));
    const QString difference
        = jettest::differenceFromExport(snapshot.get(), path, QStringLiteral("Año"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    if (!comma)
        qInfo("no locale with a decimal comma on this machine: read in the C locale only");
}

// libmdb passes over rows and pages it cannot read with a warning: a few bytes damaged in a
// data page of Ficha would list part of the catalogue as if it were all of it.
void tst_JetWriter::damagedDataPageIsTold_data()
{
    // A negative offset means the bytes are worked out from the page itself, to mark the first row
    // deleted.
    QTest::addColumn<int>("offset"); // in the page
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("first row marked deleted") << -1 << QByteArray();
    QTest::newRow("the page's row count cut to one") << 12 << QByteArray("\x01\x00", 2);
    QTest::newRow("the page's row count zeroed") << 12 << QByteArray("\x00\x00", 2);
    QTest::newRow("the page no longer a data page") << 0 << QByteArray("\x00", 1);
    QTest::newRow("the page owned by another table") << 4 << QByteArray("\x02\x00\x00\x00", 4);
}

// Writes 18 cards and checks that all 18 read back, then damages the Ficha data page that holds
// the most rows. The catalogue must then refuse to open rather than list fewer cards.
void tst_JetWriter::damagedDataPageIsTold()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    const Table ficha{QStringLiteral("Ficha"), jetwriter::fichaColumns(), cards(18, {})};
    const QString path
        = write(QStringLiteral("damaged-%1.mdb").arg(QTest::currentDataTag()), {ficha});
    QCOMPARE(jettest::snapshotRows(db::jet::readSnapshot(path).get(), ficha.name).rows.size(), 18);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray all = file.readAll();
    // The data page of Ficha holding most rows: not MSysObjects' (whose definition is page 2).
    constexpr qsizetype kPage = 4096;
    qsizetype page = -1;
    int most = 0;
    // Page 0 is skipped. Byte 0 is read as the page type (0x01 for a data page), bytes 4 to 7 as
    // the owning table's definition page, and bytes 12 and 13 as the row count, all little-endian.
    for (qsizetype p = kPage; p + kPage <= all.size(); p += kPage) {
        const auto *b = reinterpret_cast<const uchar *>(all.constData() + p);
        const int rows = b[12] | (b[13] << 8);
        const quint32 owner = b[4] | (b[5] << 8) | (b[6] << 16) | (quint32(b[7]) << 24);
        if (b[0] == 0x01 && owner != 2 && rows > most) {
            most = rows;
            page = p;
        }
    }
    // The page must hold at least two rows, so cutting the count to one actually loses rows.
    QVERIFY(page > 0 && most > 1);
    if (offset < 0) {
        offset = 14; // the first row's offset, whose flag 0x4000 marks the row deleted
        bytes = all.mid(page + offset, 2);
        // The high byte of the little-endian offset gets bit 0x40, which sets 0x4000 in the whole
        // value.
        bytes[1] = char(bytes[1] | 0x40);
    }
    // The replacement has the same length as the bytes it covers, so the file keeps its size and
    // every other page stays where it was.
    all.replace(page + offset, bytes.size(), bytes);
    QVERIFY(file.seek(0) && file.write(all) == all.size());
    file.close();

    expectError(path, -2147467259,
                QStringLiteral("No se puede leer la base de datos '%1': el archivo está dañado o "
                               "incompleto")
                    .arg(path));
}

// A memo chained over long-value pages whose chain ends early would be read in part.
// Reading and ordering a Jet catalogue count against the time a reading may take, as a SQLite
// catalogue's statements do.
void tst_JetWriter::readingPastItsTimeIsTold()
{
    // 3000 cards with a reading limit of zero seconds, so reading Ficha must overrun the limit and
    // be refused with the time message.
    const Table ficha{QStringLiteral("Ficha"), jetwriter::fichaColumns(), cards(3000, {})};
    const QString path = write(QStringLiteral("slow.mdb"), {ficha});
    db::limits::Limits none;
    none.readSeconds = 0;
    db::limits::setForTesting(none);
    // The guard puts the default limits back when the test ends, even when expectError fails and
    // returns early.
    const auto restore = qScopeGuard([] { db::limits::setForTesting({}); });
    expectError(path, -2147467259,
                QStringLiteral("No se puede leer el catálogo '%1': leer su tabla 'Ficha' exige "
                               "más de 0 segundos")
                    .arg(path));
}

void tst_JetWriter::memoChainCutShortIsTold()
{
    // With memoLengths {20000}, both cards hold a 20000-character memo, so each memo is chained
    // over long-value pages. Both cards must read back before the file is damaged.
    const Table ficha{QStringLiteral("Ficha"), jetwriter::fichaColumns(), cards(2, {20000})};
    const QString path = write(QStringLiteral("cut-chain.mdb"), {ficha});
    QCOMPARE(jettest::snapshotRows(db::jet::readSnapshot(path).get(), ficha.name).rows.size(), 2);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray all = file.readAll();
    constexpr qsizetype kPage = 4096;
    bool cut = false;
    // A long-value page is found by its type byte 0x01 followed by "LVAL" at bytes 4 to 7; the
    // scan stops at the first link cut.
    for (qsizetype p = kPage; p + kPage <= all.size() && !cut; p += kPage) {
        if (all[p] != 0x01 || all.mid(p + 4, 4) != "LVAL")
            continue;
        // Each row of a chain begins with the page and row of the next: the first link
        // found that has a next one now has none.
        const int rows = quint8(all[p + 12]) | (quint8(all[p + 13]) << 8);
        for (int r = 0; r < rows && !cut; ++r) {
            // The offset's low 13 bits locate the row in the page, and the higher bits are masked
            // off as flags. 0x1FFF reaches 8191, past the end of a 4096-byte page.
            const int at
                = (quint8(all[p + 14 + 2 * r]) | (quint8(all[p + 15 + 2 * r]) << 8)) & 0x1FFF;
            // A row whose first four bytes are already zero has no next link and is passed over;
            // the first row that has one gets it zeroed, so its chain now ends there.
            if (all.mid(p + at, 4) != QByteArray(4, '\0')) {
                all.replace(p + at, 4, QByteArray(4, '\0'));
                cut = true;
            }
        }
    }
    QVERIFY(cut);
    QVERIFY(file.seek(0) && file.write(all) == all.size());
    file.close();
    // The memo is read from the file with the card that holds it: told then, never shown cut.
    db::Connection connection;
    connection.ConnectionString
        = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path;
    connection.Open(QString(), QString(), -1);
    try {
        connection.Execute(QStringLiteral("SELECT RESUMEN FROM Ficha"), nullptr, -1);
        QFAIL("a memo cut short was read");
    } catch (const orlaneva::Error &e) {
        QCOMPARE(e.number(), -2147467259);
        QVERIFY2(
            e.description().startsWith(
                QStringLiteral("No se puede leer la base de datos '%1': el archivo está dañado")
                    .arg(path)),
            qPrintable(e.description()));
    }
}

// The test needs no GUI, so it runs with a QCoreApplication.
QTEST_GUILESS_MAIN(tst_JetWriter)
#include "tst_jetwriter.moc"
