// Parsing and writing OLE DB connection strings, as the Jet provider reads them.
#include "db/ConnectionString.h"

#include "db/Errors.h"

#include <QStringList>

namespace db {

// Returns the value bare when the parser would read it back unchanged, else quoted: "a;b" becomes
// "a;b" in double quotes, and a value holding a double quote but no single quote is wrapped in
// single quotes, so nothing needs doubling.
QString connectionStringValue(const QString &value)
{
    const QChar doubleQuote = QLatin1Char('"');
    const QChar singleQuote = QLatin1Char('\'');
    // Leading or trailing blanks force quoting, because the parser trims an unquoted value. An
    // empty value counts as plain and comes back empty.
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(doubleQuote)
        && !value.contains(singleQuote)
        && (value.isEmpty() || (!value.front().isSpace() && !value.back().isSpace()));
    if (plain)
        return value;
    if (value.contains(doubleQuote) && !value.contains(singleQuote))
        return singleQuote + value + singleQuote;
    // With both quote kinds present, double quotes are doubled: it's "x" is written as "it's
    // ""x""" and read back as it was.
    QString doubled = value;
    doubled.replace(doubleQuote, QStringLiteral("\"\""));
    return doubleQuote + doubled + doubleQuote;
}

// Reads pieces left to right, so a key given twice keeps its last value. Keys it does not know are
// skipped. Empty text gives default settings with persistSecurityInfo unset.
ConnectionSettings parseConnectionString(const QString &text)
{
    const auto fail = [&text](const QString &why) {
        throw errors::error(errors::invalidConnectionString, text, why);
    };
    ConnectionSettings settings;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipBlanks = [&](qsizetype &at) {
        while (at < n && text.at(at).isSpace())
            ++at;
    };
    while (i < n) {
        const qsizetype equals = text.indexOf(QLatin1Char('='), i);
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), i);
        // No "=" left, or a ";" before the next "=", means this piece has no key.
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            // A piece without "=": only blanks may stand there (as between ";;").
            const qsizetype end = semicolon < 0 ? n : semicolon;
            const QString piece = text.sliced(i, end - i).trimmed();
            if (!piece.isEmpty())
                fail(QStringLiteral("falta el signo igual en «%1»").arg(piece));
            // Past the end when no ";" remains, which ends the loop.
            i = end + 1;
            continue;
        }
        // simplified() collapses inner blanks, so "Data   Source" matches "data source".
        const QString key = text.sliced(i, equals - i).simplified().toLower();
        qsizetype j = equals + 1;
        skipBlanks(j);
        QString value;
        if (j < n && (text.at(j) == QLatin1Char('"') || text.at(j) == QLatin1Char('\''))) {
            // Inside the quotes, the quote itself is written twice.
            const QChar quote = text.at(j);
            // A quote followed by another quote adds one quote and goes on: 'a''b' reads as a'b.
            for (qsizetype k = j + 1;;) {
                const qsizetype close = text.indexOf(quote, k);
                if (close < 0)
                    fail(QStringLiteral("falta la comilla de cierre del valor de «%1»").arg(key));
                value += text.sliced(k, close - k);
                j = close + 1;
                if (j >= n || text.at(j) != quote)
                    break;
                value += quote;
                k = j + 1;
            }
            skipBlanks(j);
            // Only blanks may stand between the closing quote and the next ";" or the end.
            if (j < n && text.at(j) != QLatin1Char(';'))
                fail(QStringLiteral("texto tras la comilla de cierre de «%1»").arg(key));
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), j);
            j = end < 0 ? n : end;
            value = text.sliced(equals + 1, j - equals - 1).trimmed();
        }
        i = j + 1;

        if (key == QLatin1String("provider")) {
            settings.provider = value;
        } else if (key == QLatin1String("data source")) {
            settings.dataSource = value;
        } else if (key == QLatin1String("persist security info")) {
            // True, Yes, False and No are accepted in any case; any other value throws.
            const QString v = value.toLower();
            if (v == QLatin1String("true") || v == QLatin1String("yes"))
                settings.persistSecurityInfo = true;
            else if (v == QLatin1String("false") || v == QLatin1String("no"))
                settings.persistSecurityInfo = false;
            else
                fail(QStringLiteral("«Persist Security Info» debe ser True o False, no «%1»")
                         .arg(value));
        } else if (key == QLatin1String("jet oledb:database password")
                   || key == QLatin1String("password") || key == QLatin1String("pwd")) {
            // These three keys fill the same field, so the last one in the text wins.
            settings.password = value;
        }
        // Other settings (user, mode, locking) change nothing for a read-only snapshot.
    }
    return settings;
}

} // namespace db
