// The search window's statements: how each search's criteria become the SQL it sends.
#include "search/frm_Tarvelo.h"

#include "db/Connection.h"

namespace {

// Statement pieces, blanks included.
const QString kTodas = QStringLiteral(
    "SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM Ficha order "
    "by Titulo asc");
// Each heading opens a LIKE with '%' and kCierre closes it. A descriptor "Agua" alone gives "...
// where DESCRIPTORES LIKE '%Agua%' order by Titulo asc".
const QString kCabeceraDescriptor = QStringLiteral(
    "SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM Ficha where "
    "DESCRIPTORES LIKE '%");
const QString kCabeceraNivel = QStringLiteral(
    "SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM Ficha where "
    "NIVEL_EDUCATIVO LIKE '%");
const QString kCabeceraTitulo = QStringLiteral(
    "SELECT Ficha.Id, Ficha.TITULO, Ficha.NIVEL_EDUCATIVO,Ficha.DESCRIPTORES FROM Ficha where "
    "Titulo LIKE '%");
// Ends with a blank, so a following AND or order by needs none of its own.
const QString kCierre = QStringLiteral("%' ");
const QString kYDescriptor = QStringLiteral("AND DESCRIPTORES LIKE '%");
const QString kYTitulo = QStringLiteral("AND TITULO LIKE '%");
const QString kOrden = QStringLiteral("order by Titulo asc");
// After kCierre this leaves two blanks before order, which SQL treats as one.
const QString kOrdenConBlanco = QStringLiteral(" order by Titulo asc");

// Set only through setStatementObserverForTesting; while empty, execute skips it.
std::function<void(const QString &)> g_statementObserver;

// A criterion inside a quoted SQL text: an apostrophe must not end the text early.
QString literal(const QString &criterion)
{
    QString text = criterion;
    // Example: "d'Ors" becomes "d''Ors", which the engine reads back as d'Ors.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return text;
}

std::unique_ptr<db::Recordset> execute(db::Connection &conexion, const QString &sql)
{
    // The observer sees the exact text before it is sent.
    if (g_statementObserver)
        g_statementObserver(sql);
    // Set before each Execute, so every search result comes through a client-side cursor.
    conexion.CursorLocation = db::adUseClient;
    return conexion.Execute(sql, nullptr, db::adOptionUnspecified);
}

} // namespace

void frm_Tarvelo::setStatementObserverForTesting(std::function<void(const QString &)> observer)
{
    // Passing an empty function turns the observer off.
    g_statementObserver = std::move(observer);
}

// With no criterion, every card comes back, ordered by title.
std::unique_ptr<db::Recordset> frm_Tarvelo::FNC_ConsultaFichas(db::Connection &conexion)
{
    return execute(conexion, kTodas);
}

std::unique_ptr<db::Recordset>
frm_Tarvelo::FNC_ConsultaFichasDescriptores(db::Connection &conexion, const QString &sDescriptor)
{
    return execute(conexion, kCabeceraDescriptor + literal(sDescriptor) + kCierre + kOrden);
}

std::unique_ptr<db::Recordset>
frm_Tarvelo::FNC_ConsultaFichasNivelEducativo(db::Connection &conexion,
                                              const QString &sNivelEducativo)
{
    return execute(conexion, kCabeceraNivel + literal(sNivelEducativo) + kCierre + kOrdenConBlanco);
}

std::unique_ptr<db::Recordset> frm_Tarvelo::FNC_ConsultaFichas_Descriptores_NivelEducativo(
    db::Connection &conexion, const QString &sNivelEducativo, const QString &sDescriptor)
{
    // Every combination with a level starts from kCabeceraNivel and adds AND clauses, the
    // descriptor before the title.
    return execute(conexion,
                   kCabeceraNivel + literal(sNivelEducativo) + kCierre + kYDescriptor
                       + literal(sDescriptor) + kCierre + kOrden);
}

std::unique_ptr<db::Recordset> frm_Tarvelo::FNC_ConsultaFichasTitulo(db::Connection &conexion,
                                                                     const QString &sTitulo)
{
    return execute(conexion, kCabeceraTitulo + literal(sTitulo) + kCierre + kOrden);
}

std::unique_ptr<db::Recordset> frm_Tarvelo::FNC_ConsultaFichasDescriptoresTitulo(
    db::Connection &conexion, const QString &sDescriptor, const QString &sTitulo)
{
    // Without a level, the descriptor heading opens the statement and the title follows as an AND
    // clause.
    return execute(conexion,
                   kCabeceraDescriptor + literal(sDescriptor) + kCierre + kYTitulo
                       + literal(sTitulo) + kCierre + kOrden);
}

std::unique_ptr<db::Recordset> frm_Tarvelo::FNC_ConsultaFichasNivelEducativoTitulo(
    db::Connection &conexion, const QString &sNivelEducativo, const QString &sTitulo)
{
    return execute(conexion,
                   kCabeceraNivel + literal(sNivelEducativo) + kCierre + kYTitulo + literal(sTitulo)
                       + kCierre + kOrden);
}

// Arguments arrive as level, descriptor and title, the order in which their clauses appear in the
// statement.
std::unique_ptr<db::Recordset> frm_Tarvelo::FNC_ConsultaFichas_Descriptores_NivelEducativoTitulo(
    db::Connection &conexion, const QString &sNivelEducativo, const QString &sDescriptor,
    const QString &sTitulo)
{
    return execute(conexion,
                   kCabeceraNivel + literal(sNivelEducativo) + kCierre + kYDescriptor
                       + literal(sDescriptor) + kCierre + kYTitulo + literal(sTitulo) + kCierre
                       + kOrden);
}
