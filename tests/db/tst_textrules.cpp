/*
 * Checks the LIKE operator and the ES collation that db::installTextRules adds to an in-memory
 * SQLite handle, by running them through SQL. init opens a fresh handle and installs the rules
 * before each test function, and cleanup closes it, so every test starts with no tables. Most
 * checks run a one-row statement through scalar. Its QVariant result also carries prepare and step
 * errors as text, so a failure shows up as a mismatched comparison. orderIsTotalAndConsistent also
 * compares the collation with sort keys built directly by db::SpanishSortKeys, outside SQL.
 */
#include "db/text/TextRules.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>

// The LIKE and the ordering that every catalogue handle gets, tried through SQL as the
// statements use them.
class TestTextRules : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void like_data();
    void like();
    void likeWithEscape_data();
    void likeWithEscape();
    void likeKeepsNull();
    void spanishOrder_data();
    void spanishOrder();
    void orderIsTotalAndConsistent();

private:
    QVariant scalar(const QString &sql, const QStringList &arguments = {});

    // Each test function gets its own handle: init opens it, and cleanup closes it and sets it
    // back to null.
    sqlite3 *m_db = nullptr;
};

void TestTextRules::init()
{
    // A failed open ends init at this QCOMPARE, so the rules are installed only on a handle that
    // opened.
    QCOMPARE(sqlite3_open(":memory:", &m_db), SQLITE_OK);
    db::installTextRules(m_db);
}

void TestTextRules::cleanup()
{
    sqlite3_close(m_db);
    m_db = nullptr;
}

// Runs sql once, with the arguments bound as ?1, ?2 and so on. It gives column 0 of the first row
// as an int. It gives an invalid QVariant when that value is NULL or there is no row, and an error
// string when prepare or step fails.
QVariant TestTextRules::scalar(const QString &sql, const QStringList &arguments)
{
    sqlite3_stmt *statement = nullptr;
    // -1 lets SQLite read the UTF-8 text up to its terminator. When prepare fails, no statement
    // exists, so nothing is finalized on that path.
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return QString(u"prepare failed: "_qs + QString::fromUtf8(sqlite3_errmsg(m_db)));
    for (int i = 0; i < arguments.size(); ++i) {
        const QByteArray text = arguments.at(i).toUtf8();
        // Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, because
        // text is destroyed at the end of each loop pass.
        sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    QVariant result;
    // Only one step is taken, so later rows are never read. An INSERT gives SQLITE_DONE and
    // therefore an invalid QVariant.
    const int rc = sqlite3_step(statement);
    // A LIKE result is read as an int: 1 for a match, 0 for none.
    if (rc == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
        result = sqlite3_column_int(statement, 0);
    else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        result = QString(u"step failed: "_qs + QString::fromUtf8(sqlite3_errmsg(m_db)));
    // Finalizing after every successful prepare leaves no open statement behind when cleanup
    // closes the handle.
    sqlite3_finalize(statement);
    return result;
}

// Each row gives a text, a pattern and whether text LIKE pattern holds. The rows cover accents and
// case folded in both directions, composed against decomposed forms, other scripts, characters
// outside the BMP, the % and _ wildcards, brackets as plain characters, and compatibility forms
// matching the letters they sort as.
void TestTextRules::like_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");

    QTest::newRow("accents ignored") << u"Educación infantil"_qs << u"%educacion%"_qs << true;
    QTest::newRow("accent in criterion") << u"EDUCACION"_qs << u"%educación%"_qs << true;
    QTest::newRow("capital accented") << u"ÁRBOL"_qs << u"árbol"_qs << true;
    QTest::newRow("ñ against Ñ") << u"NIÑOS"_qs << u"%niño%"_qs << true;
    // ñ is not folded to n, even though other accents are dropped.
    QTest::newRow("ñ is its own letter") << u"niños"_qs << u"%nino%"_qs << false;
    // n followed by U+0303 must match a precomposed ñ in the pattern.
    QTest::newRow("decomposed ñ") << u"nin\u0303os"_qs << u"niños"_qs << true;
    QTest::newRow("decomposed accent") << u"cafe\u0301"_qs << u"café"_qs << true;
    QTest::newRow("dieresis") << u"PINGÜINO"_qs << u"pinguino"_qs << true;
    QTest::newRow("greek") << u"ΜΟΥΣΙΚΉ"_qs << u"μουσικη"_qs << true;
    QTest::newRow("cyrillic") << u"ШКОЛА"_qs << u"школа"_qs << true;
    QTest::newRow("dotted capital I") << u"İstanbul"_qs << u"istanbul"_qs << true;
    // Characters in surrogate pairs are compared whole, and case folding still applies to them.
    QTest::newRow("beyond the BMP") << u"𝒜 y 𐐀"_qs << u"𝒜 y 𐐨"_qs << true;
    // Without wildcards, the pattern has to cover the whole text.
    QTest::newRow("whole text only") << u"cuento"_qs << u"cuent"_qs << false;
    QTest::newRow("percent: any run") << u"Cuentos del mundo"_qs << u"%cuento%mundo%"_qs << true;
    QTest::newRow("percent: also none") << u"cuento"_qs << u"%cuento%"_qs << true;
    // The empty QString binds as empty text, not NULL, so %% must match a text with nothing in it.
    QTest::newRow("percent twice on empty") << QString() << u"%%"_qs << true;
    QTest::newRow("underscore: one") << u"agua"_qs << u"a_ua"_qs << true;
    QTest::newRow("underscore: not none") << u"aua"_qs << u"a_ua"_qs << false;
    QTest::newRow("underscore: not two") << u"aguua"_qs << u"a_ua"_qs << false;
    // _ consumes one visible character, whether it is a precomposed é or, in the next row, e
    // followed by a combining accent.
    QTest::newRow("underscore: accented letter") << u"é"_qs << u"_"_qs << true;
    QTest::newRow("underscore: letter and mark") << u"e\u0301"_qs << u"_"_qs << true;
    QTest::newRow("bracket matches itself") << u"Guía [básica]"_qs << u"%[basica]%"_qs << true;
    // Square brackets are literal characters, so [abc] matches only that exact five-character
    // text.
    QTest::newRow("no character classes") << u"b"_qs << u"[abc]"_qs << false;
    QTest::newRow("open bracket") << u"[a"_qs << u"[%"_qs << true;
    QTest::newRow("caret and star") << u"x^*"_qs << u"%^*"_qs << true;
    // The first "ab" looks like the start of "abac" but fails, so matching has to retry from a
    // later position.
    QTest::newRow("backtracking") << u"ababac"_qs << u"%abac"_qs << true;
    // A leading % must still find the tail after 600 characters. The row after it must finish with
    // false when nothing matches.
    QTest::newRow("long text") << QString(600, u'x') + u"fin"_qs << u"%xfin"_qs << true;
    QTest::newRow("long text, no match") << QString(600, u'x') << u"%y%"_qs << false;
    // What sorts as a letter matches as that letter.
    QTest::newRow("ß as ss") << u"Straße"_qs << u"%strasse%"_qs << true;
    QTest::newRow("ss as ß") << u"STRASSE"_qs << u"%straße%"_qs << true;
    // ß counts as two characters for _, consistent with its matching ss.
    QTest::newRow("ß is two letters") << u"ß"_qs << u"s_"_qs << true;
    QTest::newRow("ligature") << u"ﬁesta ﬂor"_qs << u"fiesta flor"_qs << true;
    QTest::newRow("ordinal º") << u"2º ESO"_qs << u"2o%"_qs << true;
    QTest::newRow("ordinal ª") << u"1ª parte"_qs << u"%1a parte"_qs << true;
    // The ordinal sign in the pattern folds like the letter o in the text. The next row checks the
    // reverse direction.
    QTest::newRow("ordinal in the criterion") << u"No 5"_qs << u"nº 5"_qs << true;
    QTest::newRow("number sign") << u"Nº 5"_qs << u"no 5"_qs << true;
    QTest::newRow("fullwidth") << u"ＡＢＣ１"_qs << u"abc1"_qs << true;
    QTest::newRow("super- and subscripts") << u"m² de H₂O"_qs << u"m2 de h2o"_qs << true;
    QTest::newRow("æ and œ") << u"Æsop, Œuvre"_qs << u"aesop, oeuvre"_qs << true;
    QTest::newRow("ø ł đ") << u"Øre Łódź Đak"_qs << u"ore lodz dak"_qs << true;
    QTest::newRow("no-break space") << u"La casa"_qs << u"la casa"_qs << true;
    // Found by fuzzing: text and pattern read "n", a mark, then a tilde differently.
    QTest::newRow("tilde after another mark matches itself")
        << u"n\u0318\u0303"_qs << u"n\u0318\u0303"_qs << true;
    // The same sequence wrapped in % must also match, so the reading holds wherever a match
    // starts.
    QTest::newRow("tilde after another mark, within %")
        << u"n\u0318\u0303"_qs << u"%n\u0318\u0303%"_qs << true;
}

// Text and pattern are bound as ?1 and ?2, so SQLite calls the installed LIKE with them. The
// result is compared as 1 or 0.
void TestTextRules::like()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(scalar(QStringLiteral("SELECT ?1 LIKE ?2"), {text, pattern}),
             QVariant(matches ? 1 : 0));
}

// ! is the escape character here: !%, !_ and !! stand for a literal %, _ and !. Case and accent
// folding still applies to the rest of the pattern.
void TestTextRules::likeWithEscape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");

    QTest::newRow("escaped percent") << u"50%"_qs << u"50!%"_qs << true;
    QTest::newRow("escaped percent is literal") << u"500"_qs << u"50!%"_qs << false;
    QTest::newRow("escaped underscore") << u"a_b"_qs << u"a!_b"_qs << true;
    QTest::newRow("escaped underscore is literal") << u"axb"_qs << u"a!_b"_qs << false;
    QTest::newRow("escaped escape") << u"a!b"_qs << u"a!!b"_qs << true;
    QTest::newRow("case still ignored") << u"ÁB%"_qs << u"ab!%"_qs << true;
}

void TestTextRules::likeWithEscape()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(scalar(QStringLiteral("SELECT ?1 LIKE ?2 ESCAPE '!'"), {text, pattern}),
             QVariant(matches ? 1 : 0));
}

// A NULL on either side gives NULL, which scalar returns as an invalid QVariant. A number is
// matched by its text form. An ESCAPE of more than one character is an error, and scalar returns
// its message, which names ESCAPE.
void TestTextRules::likeKeepsNull()
{
    QCOMPARE(scalar(QStringLiteral("SELECT NULL LIKE '%'")), QVariant());
    QCOMPARE(scalar(QStringLiteral("SELECT 'a' LIKE NULL")), QVariant());
    QCOMPARE(scalar(QStringLiteral("SELECT 1234 LIKE '%23%'")), QVariant(1));
    QVERIFY(
        scalar(QStringLiteral("SELECT 'a' LIKE 'a' ESCAPE 'xy'")).toString().contains(u"ESCAPE"));
}

// Each row lists texts in the order the ES collation must give them. Case and accents only break
// ties, and ñ follows n. Runs of digits compare by value and end at punctuation; for example, 1.1,
// 1.2, 1.10 order by 1, 2, 10 after the point. A space sorts before letters and opening marks are
// skipped.
void TestTextRules::spanishOrder_data()
{
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("case and accents with their letter")
        << QStringList{u"Ábaco"_qs, u"abeja"_qs,     u"Árbol"_qs,    u"Casa"_qs,
                       u"cuna"_qs,  u"Educación"_qs, u"educador"_qs, u"Zorro"_qs};
    QTest::newRow("ñ after n") << QStringList{u"Nube"_qs,  u"nudo"_qs, u"Nuñez"_qs,
                                              u"Ñandú"_qs, u"ñu"_qs,   u"Oso"_qs};
    // Digits compare by value: 2 comes before 10. "Tema 02b" sits between "Tema 2" and "Tema 10",
    // because the leading zero is ignored and the extra b makes it longer than "Tema 2".
    QTest::newRow("numbers by value")
        << QStringList{u"2 ejemplos"_qs, u"10 ejemplos"_qs, u"Tema 2"_qs, u"Tema 02b"_qs,
                       u"Tema 10"_qs,    u"Tema 100"_qs,    u"Temas"_qs};
    QTest::newRow("blank before letters")
        << QStringList{u"La casa"_qs, u"Lacasa"_qs, u"Las casas"_qs};
    QTest::newRow("opening marks do not count")
        << QStringList{u"Oso"_qs, u"¿Qué es la luz?"_qs, u"«Quijote»"_qs, u"Rana"_qs};
    // The unaccented text comes first. Between two texts that differ only in case, the capital
    // comes first. "cafés" follows all three because it is longer.
    QTest::newRow("ties: plain, capital, accented")
        << QStringList{u"cafe"_qs, u"Café"_qs, u"café"_qs, u"cafés"_qs};
    // Greek and Cyrillic letters come after z.
    QTest::newRow("other scripts after z") << QStringList{u"zeta"_qs, u"ωμέγα"_qs, u"шкала"_qs};
    // A number ends at its first character that is not a digit.
    QTest::newRow("numbers end at punctuation") << QStringList{
        u"Unidad 1.1"_qs, u"Unidad 1.2"_qs, u"Unidad 1.10"_qs, u"Unidad 2"_qs,  u"Unidad 9"_qs,
        u"Unidad 10"_qs,  u"Unidad 11"_qs,  u"Unidad 12"_qs,   u"Unidad 110"_qs};
    // "1,5" sorts as 1 then 5, so it precedes 2. "12/05/2003" precedes "12/5/2004" because 05
    // equals 5 and 2003 is less than 2004.
    QTest::newRow("ranges, decimals and dates")
        << QStringList{u"1,5 litros"_qs,       u"2 litros"_qs,        u"15 litros"_qs,
                       u"Lección 3-4"_qs,      u"Lección 4"_qs,       u"Lección 4/5"_qs,
                       u"Lección 12"_qs,       u"Visita 1/5/2003"_qs, u"Visita 12/05/2003"_qs,
                       u"Visita 12/5/2004"_qs, u"Visita 13/1/2000"_qs};
    // ª and º sort as the letters a and o. "1ª parte" falls between "1a" and "1b parte", and "Nº
    // 5" between "No" and "Nube".
    QTest::newRow("ordinals as their letters")
        << QStringList{u"1a"_qs,       u"1ª parte"_qs,      u"1b parte"_qs, u"1º ESO"_qs,
                       u"1z parte"_qs, u"2ª evaluación"_qs, u"2º ESO"_qs,   u"No"_qs,
                       u"Nº 5"_qs,     u"Nube"_qs,          u"Nz"_qs};
    // Letters such as Æ, Đ, Ł, Œ, Ø and ß sort as the Latin letters they are read as, even though
    // they have no canonical decomposition.
    QTest::newRow("letters without a canonical decomposition") << QStringList{
        u"Adiós"_qs, u"Æsop"_qs,    u"Afro"_qs,   u"Dado"_qs,    u"Đuro"_qs,  u"Eco"_qs,
        u"Lobo"_qs,  u"Łódź"_qs,    u"Luna"_qs,   u"Ocaso"_qs,   u"Œuvre"_qs, u"Øre"_qs,
        u"Oso"_qs,   u"Strassa"_qs, u"Straße"_qs, u"Strassz"_qs, u"Zorro"_qs};
    QTest::newRow("ligatures, fullwidth, super- and subscripts")
        << QStringList{u"Fiel"_qs, u"ﬁesta"_qs, u"Fiestas"_qs, u"H2O"_qs, u"H₂O"_qs,
                       u"Hada"_qs, u"Yate"_qs,  u"Ｚorro"_qs,  u"Zumo"_qs};
}

// Inserts the expected list, in a scrambled order, into a table whose column uses ES. It then
// reads the list back with ORDER BY, so the outcome depends only on the collation.
void TestTextRules::spanishOrder()
{
    QFETCH(QStringList, expected);
    QCOMPARE(sqlite3_exec(m_db, "CREATE TABLE t (x TEXT COLLATE ES)", nullptr, nullptr, nullptr),
             SQLITE_OK);
    QStringList shuffled = expected;
    std::reverse(shuffled.begin(), shuffled.end());
    // Reversing and then rotating by half moves the items out of their expected positions, so a
    // sort that kept insertion order would fail.
    std::rotate(shuffled.begin(), shuffled.begin() + shuffled.size() / 2, shuffled.end());
    // An INSERT yields no row, so success shows as an invalid QVariant and any error as a string.
    for (const QString &s : shuffled)
        QCOMPARE(scalar(QStringLiteral("INSERT INTO t VALUES (?1)"), {s}), QVariant());

    sqlite3_stmt *statement = nullptr;
    QCOMPARE(sqlite3_prepare_v2(m_db, "SELECT x FROM t ORDER BY x", -1, &statement, nullptr),
             SQLITE_OK);
    QStringList sorted;
    // sqlite3_column_text gives UTF-8, matching how the texts were bound.
    while (sqlite3_step(statement) == SQLITE_ROW)
        sorted << QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    QCOMPARE(sorted, expected);
}

// An index is only sound over a total order: antisymmetric, transitive, equal as the keys are.
void TestTextRules::orderIsTotalAndConsistent()
{
    // Fourteen short pieces chosen to collide under the collation: case and accent variants, n and
    // ñ, digits, a space and punctuation, a decomposed é, and a Greek letter.
    const QStringList alphabet{u"a"_qs, u"A"_qs, u"á"_qs, u"n"_qs, u"ñ"_qs, u"Ñ"_qs,       u"0"_qs,
                               u"1"_qs, u"9"_qs, u" "_qs, u"¿"_qs, u"-"_qs, u"e\u0301"_qs, u"ω"_qs};
    // The fixed seed makes every run build the same 150 words. Each word has 0 to 4 pieces, so
    // empty words occur too.
    QRandomGenerator random(7);
    QStringList words;
    for (int i = 0; i < 150; ++i) {
        QString w;
        const int length = int(random.bounded(5));
        for (int j = 0; j < length; ++j)
            w += alphabet.at(int(random.bounded(alphabet.size())));
        words << w;
    }
    sqlite3_stmt *compare = nullptr;
    // Each comparison is a boolean 0 or 1, so their difference is -1, 0 or 1: the sign of
    // comparing ?1 with ?2 under ES.
    QCOMPARE(sqlite3_prepare_v2(m_db, "SELECT (?1 < ?2 COLLATE ES) - (?1 > ?2 COLLATE ES)", -1,
                                &compare, nullptr),
             SQLITE_OK);
    // Reuses the one prepared statement: bind, step, read, then reset so the next call can bind
    // again.
    auto cmp = [&](const QString &a, const QString &b) {
        const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
        sqlite3_bind_text(compare, 1, ua.constData(), int(ua.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(compare, 2, ub.constData(), int(ub.size()), SQLITE_TRANSIENT);
        sqlite3_step(compare);
        const int r = sqlite3_column_int(compare, 0);
        sqlite3_reset(compare);
        return r;
    };
    // Texts that differ only in what the collation ignores (punctuation, leading zeros) are
    // equal to it, exactly when their sort keys are: the order between them is the rows'.
    const auto key = [](const QString &text) {
        // Builds the key in a fresh buffer for each call, so nothing carries over from one text to
        // the next.
        const QByteArray utf8 = text.toUtf8();
        db::SpanishSortKeys maker;
        db::Growable<unsigned char> buffer;
        maker.append(utf8.constData(), int(utf8.size()), buffer);
        return QByteArray(reinterpret_cast<const char *>(buffer.data()), int(buffer.size()));
    };
    for (const QString &a : words) {
        for (const QString &b : words) {
            const int ab = cmp(a, b);
            // Antisymmetry: swapping the arguments must flip the sign.
            QCOMPARE(ab, -cmp(b, a));
            // Equality under the collation must agree, in both directions, with byte equality of
            // the sort keys.
            QCOMPARE(ab == 0, key(a) == key(b));
        }
        QCOMPARE(cmp(a, a), 0);
    }
    QStringList sorted = words;
    // The words are sorted in descending order by cmp, so each word must compare greater than or
    // equal to the words after it. A non-transitive order would leave some pair out of place.
    std::sort(sorted.begin(), sorted.end(),
              [&](const QString &a, const QString &b) { return cmp(a, b) > 0; });
    for (int i = 0; i + 2 < sorted.size(); ++i) {
        for (int j = i + 1; j < sorted.size(); ++j)
            QVERIFY2(cmp(sorted.at(i), sorted.at(j)) >= 0,
                     qPrintable(sorted.at(i) + u" / "_qs + sorted.at(j)));
    }
    // Finalizing before cleanup lets the handle close with no statement still open.
    sqlite3_finalize(compare);
}

QTEST_GUILESS_MAIN(TestTextRules)
#include "tst_textrules.moc"
