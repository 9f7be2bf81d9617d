// The search statements give the same rows on a Jet catalogue as on the same catalogue in
// SQLite, through db::Connection.
#include "JetTestSupport.h"

#include "db/Connection.h"
#include "db/jet/JetSnapshot.h"
#include "jetwriter/JetWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// Every search statement starts from this column list; each test row appends its own " where …"
// and " order by …" text.
const QString kSelect = QStringLiteral(
    "SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM Ficha");

// Titles that sort and match only when case and accents are handled, ties included.
const QStringList kTitles = {QStringLiteral("Árbol de la vida"),
                             QStringLiteral("arbol de la vida"),
                             QStringLiteral("El agua y la energía"),
                             QStringLiteral("Ñandúes del sur"),
                             QStringLiteral("Nubes y lluvia"),
                             QStringLiteral("Óptica para niños"),
                             QStringLiteral("L'aigua: cicle"),
                             QStringLiteral("AGUA DULCE"),
                             QStringLiteral("ecosistemas"),
                             QStringLiteral("Zoología"),
                             QStringLiteral("niño y niña"),
                             QStringLiteral("Cigüeñas"),
                             QString()};
// Some levels hold others in another case ("SECUNDARIA" against "Primaria, Secundaria"), so which
// rows a LIKE on NIVEL_EDUCATIVO finds depends on how case is folded.
const QStringList kLevels = {QStringLiteral("Educación Infantil"), QStringLiteral("Primaria"),
                             QStringLiteral("Primaria, Secundaria"), QStringLiteral("SECUNDARIA"),
                             QStringLiteral("Bachillerato")};
// The list mixes capitalised and lower-case entries and includes one entry with a comma, so
// "ciencias" and "Matemáticas" each match more than one descriptor.
const QStringList kDescriptors
    = {QStringLiteral("Matemáticas"), QStringLiteral("Ciencias de la Naturaleza, Matemáticas"),
       QStringLiteral("Lengua Castellana"), QStringLiteral("Educación Artística"),
       QStringLiteral("ciencias sociales")};

// Builds 90 cards whose values cycle through the lists above at different periods, so Nulls, empty
// texts and repeated titles fall on different ids. For id 66 the title is kTitles[66 % 13] =
// "arbol de la vida", the level is Null (66 % 11 == 0), the descriptor is kDescriptors[33 % 5] =
// "Educación Artística", the image is Null (66 % 3 == 0), and the last field is empty text because
// 66 is even.
QList<jetwriter::Row> cards()
{
    QList<jetwriter::Row> rows;
    for (int id = 1; id <= 90; ++id) {
        // kTitles has 13 entries, so ids 12, 25, … get the null QString: a valid variant holding a
        // null string, unlike the invalid variant used below for ids divisible by 23.
        const QString title = kTitles[id % kTitles.size()];
        rows.append(jetwriter::Row{
            id, id % 23 == 0 ? QVariant() : QVariant(title.isNull() ? QString() : title),
            id % 11 == 0 ? QVariant() : QVariant(kLevels[id % kLevels.size()]),
            QStringLiteral("http://ejemplo.es/%1.pdf").arg(id),
            id % 13 == 0 ? QVariant() : QVariant(kDescriptors[(id / 2) % kDescriptors.size()]),
            QStringLiteral("O'Donnell"), QVariant(), QStringLiteral("2004"), QStringLiteral("PDF"),
            QStringLiteral("Español"), QStringLiteral("Resumen de la ficha %1").arg(id),
            id % 3 ? QVariant(QStringLiteral("ficha%1.jpg").arg(id)) : QVariant(),
            id % 2 ? QVariant() : QVariant(QString())});
    }
    return rows;
}

// Writes the same rows into a SQLite table named Ficha, declaring Long columns as INTEGER and
// every other type as TEXT. An invalid variant is bound as SQL NULL, so Null and empty text stay
// distinct.
void writeSqlite(const QString &path, const QList<jetwriter::Column> &columns,
                 const QList<jetwriter::Row> &rows)
{
    // Removing the file first keeps CREATE TABLE from meeting a table left by an earlier run.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QStringList definitions, marks;
    for (const jetwriter::Column &c : columns) {
        definitions.append(c.name
                           + (c.type == jetwriter::ColumnType::Long ? QStringLiteral(" INTEGER")
                                                                    : QStringLiteral(" TEXT")));
        marks.append(QStringLiteral("?"));
    }
    const QByteArray create = QStringLiteral("CREATE TABLE Ficha (%1)")
                                  .arg(definitions.join(QStringLiteral(", ")))
                                  .toUtf8();
    QCOMPARE(sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *insert = nullptr;
    const QByteArray sql = QStringLiteral("INSERT INTO Ficha VALUES (%1)")
                               .arg(marks.join(QLatin1Char(',')))
                               .toUtf8();
    QCOMPARE(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr), SQLITE_OK);
    for (const jetwriter::Row &row : rows) {
        // SQLite parameter indexes are 1-based, hence i + 1; columns[i] is read for every index of
        // the row, so a row must not have more values than there are columns.
        for (int i = 0; i < row.size(); ++i) {
            if (!row[i].isValid()) {
                sqlite3_bind_null(insert, i + 1);
            } else if (columns[i].type == jetwriter::ColumnType::Long) {
                sqlite3_bind_int64(insert, i + 1, row[i].toLongLong());
            } else {
                const QByteArray text = row[i].toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the text, because the QByteArray is destroyed
                // at the end of this branch, before the statement is stepped.
                sqlite3_bind_text(insert, i + 1, text.constData(), int(text.size()),
                                  SQLITE_TRANSIENT);
            }
        }
        QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
        // The reset lets the one prepared INSERT be reused for the next row; every parameter is
        // bound again on each pass.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// Holds what one search returned: RecordCount as reported, the field names, and every field value
// read by walking the recordset.
struct Result
{
    qint64 count = 0;
    QStringList names;
    QList<QList<db::Value>> rows;
};

// Opens and queries exactly as the windows do.
Result search(const QString &path, const QString &sql)
{
    db::Connection connection;
    // Both catalogues are called fichas.mdb and are opened with this same string, so the only
    // difference between the two searches is the file's contents.
    connection.ConnectionString = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=")
        + path + QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password = ");
    connection.Open(QString(), QString(), -1);
    connection.CursorLocation = db::adUseClient;
    long affected = 0;
    const std::unique_ptr<db::Recordset> records = connection.Execute(sql, &affected, -1);
    Result result;
    result.count = records->RecordCount();
    for (int i = 0; i < records->FieldCount(); ++i)
        result.names.append(records->Fields(i).Name());
    // On an empty result the count and names are still kept, and the MoveFirst below is skipped.
    if (records->isEOF())
        return result;
    records->MoveFirst();
    while (!records->isEOF()) {
        QList<db::Value> row;
        for (int i = 0; i < records->FieldCount(); ++i)
            row.append(records->Fields(i).Value());
        result.rows.append(row);
        records->MoveNext();
    }
    return result;
}

} // namespace

// Holds both copies of the catalogue in one temporary directory, written once in initTestCase and
// then searched by every data row.
class tst_JetSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameRowsAsSqlite_data();
    void sameRowsAsSqlite();

private:
    QTemporaryDir m_dir;
    QString m_jet;
    QString m_sqlite;
};

// Writes the same 90 cards into the Jet file and the SQLite file. Before any search runs, it
// requires the Jet file's snapshot of Ficha to agree with its export, so the searches start from a
// file known to read back whole.
void tst_JetSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QList<jetwriter::Row> rows = cards();
    m_jet = m_dir.filePath(QStringLiteral("jet/fichas.mdb"));
    m_sqlite = m_dir.filePath(QStringLiteral("sqlite/fichas.mdb"));
    // filePath only builds the path, so the two subdirectories must exist before either writer
    // creates its file.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("jet")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sqlite")));
    jetwriter::writeDatabase(m_jet, {{QStringLiteral("Ficha"), jetwriter::fichaColumns(), rows}});
    writeSqlite(m_sqlite, jetwriter::fichaColumns(), rows);
    const QString difference = jettest::differenceFromExport(db::jet::readSnapshot(m_jet).get(),
                                                             m_jet, QStringLiteral("Ficha"));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// For each criteria set, makes one statement for each combination of descriptor, level and title.
// Each is paired with the least number of rows it must find, so a statement that matches nothing
// in both engines cannot pass by accident.
void tst_JetSearch::sameRowsAsSqlite_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("least"); // rows the statement must at least find

    struct Criteria
    {
        const char *tag;
        QString level, descriptor, title;
    };
    // The apostrophe title is already doubled, so the SQL literal reads l'aigua. The "empty" set
    // produces LIKE '%%', which matches every non-Null value.
    const QList<Criteria> criteria = {
        {"plain", QStringLiteral("Primaria"), QStringLiteral("Matemáticas"),
         QStringLiteral("agua")},
        {"other case and no accents", QStringLiteral("secundaria"), QStringLiteral("MATEMATICAS"),
         QStringLiteral("ARBOL")},
        {"apostrophe", QStringLiteral("PRIMARIA"), QStringLiteral("ciencias"),
         QStringLiteral("l''aigua")},
        {"empty", QString(), QString(), QString()},
        {"nothing found", QStringLiteral("Universidad"), QStringLiteral("Física"),
         QStringLiteral("zzz")},
    };
    // 80 is a lower bound taken against the 90 cards written.
    QTest::newRow("every card") << kSelect + QStringLiteral(" order by Titulo asc") << 80;
    for (const Criteria &c : criteria) {
        const QString n = c.level, d = c.descriptor, t = c.title;
        // Only the "nothing found" set may return no rows; every other statement must find at
        // least one.
        const int some = QByteArray(c.tag) == "nothing found" ? 0 : 1;
        const auto row = [&](const char *which, const QString &where) {
            QTest::addRow("%s, %s", c.tag, which) << kSelect + QStringLiteral(" where ") + where
                    + QStringLiteral(" order by Titulo asc")
                                                  << some;
        };
        // With d = "Matemáticas", "%%1%" becomes '%Matemáticas%': arg replaces %1 and leaves the
        // outer % signs as LIKE wildcards.
        row("descriptor", QStringLiteral("DESCRIPTORES LIKE '%%1%'").arg(d));
        // Two blanks before "order by", as the level-only statement has them.
        QTest::addRow("%s, level", c.tag) << kSelect
                + QStringLiteral(" where NIVEL_EDUCATIVO LIKE '%%1%'  order by Titulo asc").arg(n)
                                          << some;
        row("level and descriptor",
            QStringLiteral("NIVEL_EDUCATIVO LIKE '%%1%' AND DESCRIPTORES LIKE '%%2%'").arg(n, d));
        row("title", QStringLiteral("Titulo LIKE '%%1%'").arg(t));
        row("descriptor and title",
            QStringLiteral("DESCRIPTORES LIKE '%%1%' AND TITULO LIKE '%%2%'").arg(d, t));
        row("level and title",
            QStringLiteral("NIVEL_EDUCATIVO LIKE '%%1%' AND TITULO LIKE '%%2%'").arg(n, t));
        row("all three",
            QStringLiteral("NIVEL_EDUCATIVO LIKE '%%1%' AND DESCRIPTORES LIKE '%%2%' AND TITULO "
                           "LIKE '%%3%'")
                .arg(n, d, t));
    }
    // Written with a leading blank and lower-case keywords, unlike the other statements. Id 66 is
    // the card traced in cards(), with a Null level, a Null image and empty text in its last
    // field.
    QTest::newRow("one card, whole row") << QStringLiteral(" Select * FROM Ficha where id=7") << 1;
    QTest::newRow("card with Nulls") << QStringLiteral(" Select * FROM Ficha where id=66") << 1;
    // Each entry checks one matching rule on its own. The expected 20 rows for ids 10 to 29 hold
    // only if Id is compared as a number, since as text "10" to "29" all sort before "9".
    const struct
    {
        const char *tag;
        const char *where;
        int least;
    } more[] = {
        {"title, _ wildcard", "TITULO LIKE '_rbol%'", 1},
        {"title, % within words", "TITULO LIKE '%de%vida'", 1},
        {"ñ is not n", "TITULO LIKE '%nandu%'", 0},
        {"ñ found as ñ", "TITULO LIKE '%ÑANDÚ%'", 1},
        {"Null title", "TITULO IS NULL", 1},
        {"empty text apart from Null", "OBSERVACIONES = ''", 1},
        {"Null apart from empty text", "OBSERVACIONES IS NULL", 1},
        {"numbers by value", "Id > 9 AND Id < 30", 20},
    };
    for (const auto &m : more)
        QTest::newRow(m.tag) << kSelect + QStringLiteral(" where ") + QString::fromUtf8(m.where)
                + QStringLiteral(" order by Titulo asc")
                             << m.least;
    // Every column of every card: the columns not held are read from the file, card by card.
    QTest::newRow("whole rows in title order")
        << QStringLiteral("SELECT * FROM Ficha order by Titulo asc") << 80;
    // IMAGEN is Null on every third card, so many rows tie on it and the order rests on RESUMEN
    // and then Id.
    QTest::newRow("an order of columns not held")
        << QStringLiteral("SELECT Id, RESUMEN FROM Ficha order by IMAGEN, RESUMEN, Id") << 80;
}

// Runs the statement on both catalogues and compares field names, counts and every value in order.
// Titles repeat across the 90 cards, so the rows only match if both engines also break ties in the
// same order.
void tst_JetSearch::sameRowsAsSqlite()
{
    QFETCH(QString, sql);
    QFETCH(int, least);
    const Result jet = search(m_jet, sql);
    const Result sqlite = search(m_sqlite, sql);
    QCOMPARE(jet.names, sqlite.names);
    QCOMPARE(jet.count, sqlite.count);
    // The number of rows actually walked must equal RecordCount, not just agree with SQLite.
    QCOMPARE(jet.count, qint64(jet.rows.size()));
    QVERIFY2(jet.count >= least, qPrintable(QString::number(jet.count)));
    for (qsizetype r = 0; r < jet.rows.size(); ++r) {
        for (qsizetype c = 0; c < jet.rows[r].size(); ++c) {
            const db::Value &a = jet.rows[r][c];
            const db::Value &b = sqlite.rows[r][c];
            // The failure message gives the row, the column name, and both values with their
            // types, so a match in text but not in type can be told apart.
            QVERIFY2(a == b,
                     qPrintable(QStringLiteral("row %1, %2: Jet '%3' (%4), SQLite '%5' (%6)")
                                    .arg(r)
                                    .arg(jet.names[c], a.toString())
                                    .arg(int(a.type()))
                                    .arg(b.toString())
                                    .arg(int(b.type()))));
        }
    }
}

// The test needs no GUI, so it runs with a QCoreApplication.
QTEST_GUILESS_MAIN(tst_JetSearch)
#include "tst_jetsearch.moc"
