/*
 * Opens an in-memory SQLite database for each test slot, installs db::installTextRules there, and
 * prepares two statements that ask it for a LIKE answer and an ES collation comparison. LIKE is
 * checked against plainMatch run over db::like::foldPattern and foldText, and again through
 * db::LikeMatcher over text folded once by db::foldForMatching. Sort keys from db::SpanishSortKeys
 * and the ranking built by db::cards::DistinctFinder and rankValues are checked against the
 * collation compared pair by pair. Random cases come from fixed seeds, so each run repeats them
 * exactly. init and cleanup open and close the database around every slot, so tables made in one
 * slot are gone in the next.
 */
#include "db/cards/StoredColumn.h"
#include "db/cards/ValueOrder.h"
#include "db/text/TextRules.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

using db::like::kAnyOne;
using db::like::kAnyRun;

// The LIKE and the order as the engine runs them, held against the plainest way to get the
// same answers: every match decided by the textbook table over pattern and text, every sort
// key by the collation itself.
class TestTextMatching : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void likeAgreesWithPlainMatcher_data();
    void likeAgreesWithPlainMatcher();
    void longPatternsAgainstLongTitles_data();
    void longPatternsAgainstLongTitles();
    void sortKeysOrderAsTheCollation_data();
    void sortKeysOrderAsTheCollation();
    void rankedValuesFollowTheCollation_data();
    void rankedValuesFollowTheCollation();
    void foldedCopyStaysWithinItsBudget();

private:
    // Returns 1 or 0 as SQLite answers the LIKE, or -1 when the statement yields no row.
    int like(const std::string &text, const std::string &pattern);
    int collate(const std::string &a, const std::string &b);

    // All three are made in init and freed in cleanup, so each slot starts from a fresh database.
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_like = nullptr;
    sqlite3_stmt *m_collate = nullptr;
};

namespace {

// Whole-text wildcard match by dynamic programming: reach[j] says whether the first j keys of
// the text can be matched by the pattern read so far.
bool plainMatch(const std::vector<char32_t> &pattern, const std::vector<char32_t> &text)
{
    // Two rows of the table are enough, since each row depends only on the one before; next is
    // cleared at the start of each round.
    std::vector<char> reach(text.size() + 1, 0), next(text.size() + 1, 0);
    reach[0] = 1;
    for (const char32_t p : pattern) {
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t j = 0; j <= text.size(); ++j) {
            // % either matches nothing, keeping reach[j], or takes one more key after a match of j
            // - 1 keys, so it covers a run of any length.
            if (p == kAnyRun)
                next[j] = reach[j] || (j > 0 && next[j - 1]);
            else if (j > 0 && reach[j - 1] && (p == kAnyOne || p == text[j - 1]))
                next[j] = 1;
        }
        reach.swap(next);
    }
    // An empty pattern matches only empty text, since only reach[0] starts set.
    return reach[text.size()];
}

std::string randomText(QRandomGenerator &random, const QStringList &alphabet, int maxLength)
{
    std::string text;
    // The length runs from 0 to maxLength pieces; a piece can take several bytes, so the byte
    // length can exceed maxLength.
    const int length = int(random.bounded(maxLength + 1));
    for (int i = 0; i < length; ++i) {
        // An entry listed twice in an alphabet is picked twice as often.
        const QString &piece = alphabet.at(int(random.bounded(alphabet.size())));
        // "\xff" stands for a byte that is not UTF-8; QString cannot hold it.
        text += piece == u"\\xff"_qs ? std::string("\xff") : piece.toStdString();
    }
    return text;
}

// 300 texts, then 100 of them lengthened: the shared beginnings sorted titles have.
std::vector<std::string> randomTexts(QRandomGenerator &random, const QStringList &alphabet,
                                     int maxLength, int moreLength)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i)
        texts.push_back(randomText(random, alphabet, maxLength));
    // Texts 300 to 399 are texts 0 to 99 with up to moreLength pieces added, so each has a prefix
    // among the earlier texts.
    for (int i = 0; i < 100; ++i)
        texts.push_back(texts[std::size_t(i)] + randomText(random, alphabet, moreLength));
    return texts;
}

int sign(int v)
{
    // Gives -1, 0 or 1, the form the collate statement returns, so strcmp results can be compared
    // with it.
    return (v > 0) - (v < 0);
}

} // namespace

void TestTextMatching::init()
{
    QCOMPARE(sqlite3_open(":memory:", &m_db), SQLITE_OK);
    // Must come before the statements are prepared, since COLLATE ES names a collation that only
    // exists once installed.
    db::installTextRules(m_db);
    QCOMPARE(sqlite3_prepare_v2(m_db, "SELECT ?1 LIKE ?2", -1, &m_like, nullptr), SQLITE_OK);
    // Under ES, (a > b) - (a < b) yields -1, 0 or 1.
    QCOMPARE(sqlite3_prepare_v2(m_db, "SELECT (?1 > ?2 COLLATE ES) - (?1 < ?2 COLLATE ES)", -1,
                                &m_collate, nullptr),
             SQLITE_OK);
}

void TestTextMatching::cleanup()
{
    sqlite3_finalize(m_like);
    sqlite3_finalize(m_collate);
    sqlite3_close(m_db);
    m_db = nullptr;
}

int TestTextMatching::like(const std::string &text, const std::string &pattern)
{
    // The explicit byte lengths let NUL and bytes that are not UTF-8 through; SQLITE_TRANSIENT
    // makes SQLite copy them.
    sqlite3_bind_text(m_like, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(m_like, 2, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
    const int result = sqlite3_step(m_like) == SQLITE_ROW ? sqlite3_column_int(m_like, 0) : -1;
    // Resetting lets the next call bind and step the same prepared statement again.
    sqlite3_reset(m_like);
    return result;
}

int TestTextMatching::collate(const std::string &a, const std::string &b)
{
    sqlite3_bind_text(m_collate, 1, a.data(), int(a.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(m_collate, 2, b.data(), int(b.size()), SQLITE_TRANSIENT);
    // The step's result is not checked; the column is read as it stands.
    sqlite3_step(m_collate);
    const int result = sqlite3_column_int(m_collate, 0);
    sqlite3_reset(m_collate);
    return result;
}

void TestTextMatching::likeAgreesWithPlainMatcher_data()
{
    QTest::addColumn<QStringList>("textAlphabet");
    QTest::addColumn<QStringList>("patternExtras");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("cases");

    const QStringList wild{u"%"_qs, u"_"_qs};
    QTest::newRow("ascii, case") << QStringList{u"a"_qs, u"B"_qs, u"b"_qs, u" "_qs} << wild << 12
                                 << 4000;
    // Long runs of one letter, with extra % and _ in the patterns, so a matcher that backtracks
    // would try many splits.
    QTest::newRow("repeats that trap backtracking")
        << QStringList{u"a"_qs, u"a"_qs, u"a"_qs, u"b"_qs} << (wild + QStringList{u"%"_qs, u"_"_qs})
        << 24 << 4000;
    QTest::newRow("accents and ñ")
        << QStringList{u"e"_qs, u"é"_qs, u"É"_qs, u"n"_qs, u"ñ"_qs, u"Ñ"_qs, u"u"_qs, u"ü"_qs}
        << wild << 10 << 4000;
    QTest::newRow("combining marks and tilde")
        << QStringList{u"n"_qs, u"\u0303"_qs, u"\u0301"_qs, u"\u0318"_qs, u"a"_qs} << wild << 10
        << 4000;
    QTest::newRow("other scripts, beyond the BMP")
        << QStringList{u"ω"_qs, u"Ω"_qs, u"ш"_qs, u"𝒜"_qs, u"𐐀"_qs, u"𐐨"_qs, u"x"_qs} << wild << 10
        << 4000;
    // NUL travels inside the text because every bind passes an explicit length.
    QTest::newRow("not UTF-8, NUL")
        << QStringList{u"\\xff"_qs, u"a"_qs, QString(QChar(0)), u"é"_qs} << wild << 10 << 4000;
    QTest::newRow("compatibility forms, letters that expand")
        << QStringList{u"s"_qs, u"ß"_qs, u"ﬁ"_qs, u"f"_qs, u"i"_qs, u"º"_qs,
                       u"o"_qs, u"Æ"_qs, u"e"_qs, u"²"_qs, u"2"_qs}
        << wild << 10 << 4000;
    // Only two letters, and three _ among the pattern extras, so patterns are mostly wildcards.
    QTest::newRow("only wildcards")
        << QStringList{u"a"_qs, u"ñ"_qs} << QStringList{u"%"_qs, u"_"_qs, u"_"_qs, u"_"_qs} << 16
        << 4000;
    // Runs of more than 64 keys take several machine words, and keys rare in the run keep
    // their positions instead of a mask.
    QTest::newRow("runs longer than a machine word")
        << QStringList{u"a"_qs, u"a"_qs, u"a"_qs, u"b"_qs, u"ñ"_qs, u"x"_qs, u"y"_qs}
        << (QStringList(15, u"_"_qs) << u"%"_qs) << 400 << 300;
}

void TestTextMatching::likeAgreesWithPlainMatcher()
{
    QFETCH(QStringList, textAlphabet);
    QFETCH(QStringList, patternExtras);
    QFETCH(int, maxLength);
    QFETCH(int, cases);
    // A fixed seed, so a failing case comes back on every run.
    QRandomGenerator random(1414);
    const QStringList patternAlphabet = textAlphabet + patternExtras;
    for (int i = 0; i < cases; ++i) {
        const std::string text = randomText(random, textAlphabet, maxLength);
        // Patterns are shorter than texts: up to maxLength / 2 + 2 pieces, which is 8 for a
        // maxLength of 12.
        std::string pattern = randomText(random, patternAlphabet, maxLength / 2 + 2);
        // Half the patterns are cut from the text itself, so that many of them match; a
        // character's bytes stay whole.
        if (i % 2 && !text.empty()) {
            pattern = text.substr(random.bounded(int(text.size())));
            for (char &c : pattern) {
                if (random.bounded(4) == 0 && static_cast<unsigned char>(c) < 0x80)
                    c = patternExtras.at(random.bounded(patternExtras.size())).at(0).toLatin1();
            }
            // Without a leading %, a tail cut from the text matches only when it starts at the
            // beginning or its wildcards cover the part cut off; the % lets that part be skipped.
            if (random.bounded(2))
                pattern = '%' + pattern;
        }
        // The expected answer comes from the folding functions and plainMatch alone, so the test
        // checks how LIKE matches the folded keys, not how it folds them.
        const bool expected = plainMatch(db::like::foldPattern(pattern.data(), int(pattern.size())),
                                         db::like::foldText(text.data(), int(text.size())));
        const QString what = QStringLiteral("'%1' LIKE '%2'")
                                 .arg(QString::fromUtf8(text), QString::fromUtf8(pattern));
        QVERIFY2(like(text, pattern) == int(expected), qPrintable(what));
        // The same over the text folded once, as a catalogue's values are when it opens.
        std::string folded;
        // Folds the text once, as the matcher's folded input, and matches the same pattern against
        // it, expecting the same answer.
        db::foldForMatching(text.data(), int(text.size()), folded);
        QVERIFY2(db::LikeMatcher(pattern.data(), int(pattern.size()))
                         .matchesFolded(folded.data(), int(folded.size()))
                     == expected,
                 qPrintable(what + u" (folded once)"_qs));
    }
}

void TestTextMatching::longPatternsAgainstLongTitles_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");

    // A text of 100,000 a's, which every long pattern below is run against.
    const QString as = QString(100000, u'a');
    QTest::newRow("20,000 _ within %") << u"%"_qs + QString(20000, u'_') + u"%"_qs << as << true;
    // 100,001 _ need one key more than the text has.
    QTest::newRow("more _ than the text has")
        << u"%"_qs + QString(100001, u'_') + u"%"_qs << as << false;
    // The b must come after at least 20000 keys, and this text has none.
    QTest::newRow("_ and a letter missing at the end")
        << u"%"_qs + QString(20000, u'_') + u"b%"_qs << as << false;
    QTest::newRow("_ and the letter found at the end")
        << u"%"_qs + QString(20000, u'_') + u"b%"_qs << as + u"b"_qs << true;
    QString alternating;
    for (int i = 0; i < 10000; ++i)
        alternating += u"a_"_qs;
    QTest::newRow("a_ repeated, no b") << u"%"_qs + alternating + u"b%"_qs << as << false;
    QTest::newRow("a_ repeated, b last")
        << u"%"_qs + alternating + u"b%"_qs << as + u"ñb"_qs << true;
    QTest::newRow("long word, one letter off")
        << u"%"_qs + QString(5000, u'a') + u"b%"_qs << as << false;
    // %a repeated 20000 times needs 20000 a's in order, and the text has 100000.
    QTest::newRow("many % and letters")
        << QString(u"%a"_qs).repeated(20000) + u"%"_qs << as << true;
    // Matches only if ω and Ω fold to one key, and ψ and Ψ to another.
    QTest::newRow("Greek word, repeated letters")
        << u"%"_qs + QString(5000, u'ω') + u"ψ%"_qs << QString(100000, u'Ω') + u"Ψ"_qs << true;
}

// What a pasted title can ask of two long titles: right answers, here, and no freeze (the
// timing is a benchmark's).
void TestTextMatching::longPatternsAgainstLongTitles()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    // toStdString gives UTF-8, which is what LIKE is bound with.
    QCOMPARE(like(text.toStdString(), pattern.toStdString()), int(matches));
}

void TestTextMatching::sortKeysOrderAsTheCollation_data()
{
    QTest::addColumn<QStringList>("alphabet");

    QTest::newRow("letters, case, accents, ñ")
        << QStringList{u"a"_qs, u"A"_qs, u"á"_qs, u"n"_qs, u"ñ"_qs, u"Ñ"_qs, u"o"_qs, u"z"_qs};
    QTest::newRow("numbers, blanks, punctuation")
        << QStringList{u"0"_qs, u"1"_qs, u"9"_qs, u" "_qs, u","_qs, u"¿"_qs, u"-"_qs, u"a"_qs};
    QTest::newRow("marks, tilde, other digits")
        << QStringList{u"n"_qs, u"\u0303"_qs, u"e\u0301"_qs, u"٣"_qs, u"5"_qs, u"ω"_qs};
    QTest::newRow("digits of two scripts") << QStringList{u"٣"_qs, u"5"_qs, u"a"_qs, u"é"_qs};
    QTest::newRow("not UTF-8, NUL, beyond the BMP")
        << QStringList{u"\\xff"_qs, QString(QChar(0)), u"𝒜"_qs, u"a"_qs, u"1"_qs};
    QTest::newRow("ordinals, ligatures, symbols, other blanks") << QStringList{
        u"º"_qs, u"o"_qs, u"ﬁ"_qs, u"ß"_qs, u"s"_qs, u"$"_qs, u"\u00a0"_qs, u" "_qs, u"2"_qs};
}

// Keys computed once per text must sort exactly as the collation compares, ties included.
void TestTextMatching::sortKeysOrderAsTheCollation()
{
    QFETCH(QStringList, alphabet);
    QRandomGenerator random(1415);
    // maxLength 7 and moreLength 3 give 400 texts, so 160,000 ordered pairs are compared, each
    // pair both ways round.
    const std::vector<std::string> texts = randomTexts(random, alphabet, 7, 3);
    db::SpanishSortKeys maker;
    db::Growable<unsigned char> buffer;
    std::vector<std::size_t> starts;
    for (const std::string &t : texts) {
        // Keys go one after another into a single buffer; starts records where each one begins.
        starts.push_back(buffer.size());
        maker.append(t.data(), int(t.size()), buffer);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = 0; j < texts.size(); ++j) {
            // strcmp reads each key from its start up to its first zero byte.
            const auto *ka = reinterpret_cast<const char *>(buffer.data() + starts[i]);
            const auto *kb = reinterpret_cast<const char *>(buffer.data() + starts[j]);
            QVERIFY2(
                sign(std::strcmp(ka, kb)) == collate(texts[i], texts[j]),
                qPrintable(QString::fromUtf8(texts[i]) + u" / "_qs + QString::fromUtf8(texts[j])));
        }
    }
}

void TestTextMatching::rankedValuesFollowTheCollation_data()
{
    QTest::addColumn<int>("keyedWhileFound"); // keys made as the values come, the rest after
    QTest::addColumn<bool>("tied"); // texts whose letters tie, by the hundred

    QTest::newRow("every key made after, on both cores") << 0 << false;
    QTest::newRow("some keys made as the values come") << 2500 << false;
    QTest::newRow("every key made as the values come") << std::numeric_limits<int>::max() << false;
    QTest::newRow("hundreds of texts equal but for case and accents") << 0 << true;
}

// A column's distinct values, found a row at a time, ranked by their keys wherever these were
// made: each value in the collation's order, those the collation finds equal sharing a place.
void TestTextMatching::rankedValuesFollowTheCollation()
{
    QFETCH(int, keyedWhileFound);
    QFETCH(bool, tied);
    QRandomGenerator random(1416);
    const QStringList alphabet{u"a"_qs, u"A"_qs, u"á"_qs, u"ñ"_qs, u"n"_qs, u" "_qs,
                               u"1"_qs, u"2"_qs, u"ß"_qs, u"º"_qs, u"-"_qs};
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) {
        if (tied) {
            // Each letter of "arbol" in any case, with or without its accent, a dash anywhere.
            const QStringList letters[] = {{u"a"_qs, u"A"_qs, u"á"_qs, u"Á"_qs},
                                           {u"r"_qs, u"R"_qs},
                                           {u"b"_qs, u"B"_qs},
                                           {u"o"_qs, u"O"_qs, u"ó"_qs, u"Ó"_qs},
                                           {u"l"_qs, u"L"_qs, u"-l"_qs}};
            QString t;
            for (const QStringList &choices : letters)
                t += choices.at(int(random.bounded(choices.size())));
            texts.push_back(t.toStdString());
            continue;
        }
        const std::string t = randomText(random, alphabet, 10);
        // Each random text goes in three times, with a lengthened copy in the middle, so every
        // value has a duplicate and a longer neighbour: 15000 rows in all.
        texts.insert(texts.end(), {t, t + randomText(random, alphabet, 3), t});
    }
    sqlite3_exec(m_db, "CREATE TABLE t(v)", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(m_db, "INSERT INTO t VALUES (?1)", -1, &insert, nullptr);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Every 500th row, row 0 included, is NULL, so a NULL value is always present and must
        // rank first.
        if (i % 500 == 0)
            sqlite3_bind_null(insert, 1);
        else
            sqlite3_bind_text(insert, 1, texts[i].data(), int(texts[i].size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);

    db::cards::Column column;
    db::cards::DistinctFinder finder;
    sqlite3_stmt *rows = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT v FROM t ORDER BY rowid", -1, &rows, nullptr);
    int keyed = 0;
    // Each row is added to the column and handed to the finder as type, bytes and size. While
    // keyed is under keyedWhileFound, seven more keys are made after each row; with 2500, that is
    // after each of the first 358 rows, since 7 × 358 = 2506.
    for (db::cards::Row r = 0; sqlite3_step(rows) == SQLITE_ROW; ++r) {
        column.append(rows, 0);
        finder.add(column.type(r), column.data(r), std::size_t(column.size(r)));
        if (keyed < keyedWhileFound) {
            finder.makeKeys(7);
            keyed += 7;
        }
    }
    sqlite3_finalize(rows);
    const db::cards::Row n = column.valueCount();
    const db::cards::Ranking ranking = db::cards::rankValues(column, finder.take(column));

    // valueOf gives each row its distinct value, distinct gives each value a row that holds it,
    // and rankOf gives each value its place.
    QCOMPARE(ranking.valueOf.size(), std::size_t(n));
    std::vector<db::cards::Row> byRank(ranking.distinct.size());
    std::iota(byRank.begin(), byRank.end(), db::cards::Row(0));
    // Lists the distinct values in rank order; stable_sort keeps values of equal rank in their own
    // order.
    std::stable_sort(byRank.begin(), byRank.end(),
                     [&](auto a, auto b) { return ranking.rankOf[a] < ranking.rankOf[b]; });
    const auto value = [&](db::cards::Row v) {
        const db::cards::Row r = ranking.distinct[v];
        return std::string(column.data(r), std::size_t(column.size(r)));
    };
    QCOMPARE(column.type(ranking.distinct[byRank[0]]), SQLITE_NULL); // Null before any text
    // Starting at 2 skips the pair of NULL and the first text, which the collation is not asked to
    // compare.
    for (std::size_t i = 2; i < byRank.size(); ++i) {
        const std::string a = value(byRank[i - 1]), b = value(byRank[i]);
        // Neighbours must share a rank exactly when the collation finds them equal, and must never
        // be out of order.
        const int expected = collate(a, b) < 0 ? -1 : 0;
        const int seen = ranking.rankOf[byRank[i - 1]] < ranking.rankOf[byRank[i]] ? -1 : 0;
        QVERIFY2(
            seen == expected && collate(a, b) <= 0,
            qPrintable(u"«%1» before «%2»"_qs.arg(QString::fromUtf8(a), QString::fromUtf8(b))));
    }
    // Each row must have the same type and bytes as the row chosen to hold its distinct value.
    for (db::cards::Row r = 0; r < n; ++r) {
        const db::cards::Row v = ranking.valueOf[r];
        QCOMPARE(column.type(r), column.type(ranking.distinct[v]));
        QCOMPARE(value(v), std::string(column.data(r), std::size_t(column.size(r))));
    }
}

// U+FDFA folds to eleven times its size: past its budget a column keeps no folded copy, and
// its texts are matched as they are.
void TestTextMatching::foldedCopyStaysWithinItsBudget()
{
    const QByteArray ligatures = QString(200, QChar(0xFDFA)).toUtf8();
    const auto fill = [&](db::cards::Column &column) {
        sqlite3_stmt *values = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT ?1", -1, &values, nullptr);
        for (int i = 0; i < 100; ++i) {
            // The appended number keeps the 100 texts different; each is 200 three-byte
            // characters, about 600 bytes before folding.
            const QByteArray text = ligatures + QByteArray::number(i);
            sqlite3_bind_text(values, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(values);
            column.append(values, 0);
            sqlite3_reset(values);
        }
        sqlite3_finalize(values);
    };
    db::cards::Column tight, ample;
    fill(tight);
    fill(ample);
    // A budget of four times the stored bytes is below the eleven-fold folded size, while forty
    // times is above it.
    const std::size_t bytes = tight.bytes().size();
    tight.fold(bytes * 4);
    QVERIFY(!tight.foldedKept());
    QVERIFY(tight.foldedBytes() == 0);
    ample.fold(bytes * 40);
    QVERIFY(ample.foldedKept());
    // A kept copy larger than four times the stored bytes shows that the expanded folding is what
    // was kept.
    QVERIFY(ample.foldedBytes() > bytes * 4);
}

QTEST_GUILESS_MAIN(TestTextMatching)
#include "tst_textmatching.moc"
