/*
 * Generates a benchmark catalogue of count cards from a fixed-seed random generator, so a given
 * count always yields the same cards. writeSynthetic builds its word lists and weighted tables
 * once. For each card it then draws topic, kind, tail, descriptors, level, author, publisher,
 * year, format and an optional summary, passes the card to a CatalogueWriter, and commits once at
 * the end. pick draws uniformly and weighted draws by weight, and both use the one shared
 * generator. Because of that, the order and number of draws decide every later card.
 */
#include "Synthetic.h"

#include "CatalogueWriter.h"
#include "common/Classification.h"

#include <QRandomGenerator>
#include <QStringList>

namespace {

// Converts each literal with fromUtf8 so the accented words in the lists below keep their
// characters.
QStringList utf8List(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *s : items)
        list.append(QString::fromUtf8(s));
    return list;
}

template<class T>
const T &pick(QRandomGenerator &random, const QList<T> &list)
{
    // Draws a uniform index in [0, size), because bounded(n) returns a value below n; the 13 kinds
    // give indices 0 to 12.
    return list.at(qsizetype(random.bounded(quint32(list.size()))));
}

// Picks by weight; weights in tenths of a percent.
QString weighted(QRandomGenerator &random, const QList<std::pair<int, QString>> &choices)
{
    int total = 0;
    for (const auto &c : choices)
        total += c.first;
    // r falls in [0, total), and walking the choices subtracts each weight until r lands inside
    // one. With the descriptor table (total 1000), r = 415 passes 240 (leaving 175) and then 170
    // (leaving 5), and 5 < 170 picks the third entry.
    int r = int(random.bounded(quint32(total)));
    for (const auto &c : choices) {
        if (r < c.first)
            return c.second;
        r -= c.first;
    }
    // The loop always returns first when total is positive, so this line only keeps every path
    // returning.
    return choices.last().second;
}

} // namespace

void writeSynthetic(const QString &path, int count, SyntheticTitles titles)
{
    // With a fixed seed the cards depend only on the count and the order of draws, so reruns with
    // the same count write identical cards. Adding, removing or reordering any draw below changes
    // every later card.
    QRandomGenerator random(20061);
    const QStringList descriptors = orlaneva::toStringList(orlaneva::kDescriptors);
    const QStringList levels = orlaneva::toStringList(orlaneva::kLevels);
    // Takes descriptors by position, so these tables need kDescriptors to hold at least seven
    // entries in this order.
    const QString &cie = descriptors[0];
    const QString &art = descriptors[1];
    const QString &eti = descriptors[2];
    const QString &len = descriptors[3];
    const QString &aco = descriptors[4];
    const QString &fam = descriptors[5];
    const QString &inv = descriptors[6];
    // The weights sum to 1000, so each is a share in tenths of a percent: the fifth descriptor
    // gets 12 (1.2 %) and the seventh gets 4 (0.4 %).
    const QList<std::pair<int, QString>> firstDescriptor{
        {240, cie}, {170, art}, {170, eti}, {250, len}, {12, aco}, {154, fam}, {4, inv}};
    // The pool for a second descriptor leaves out the fifth and seventh, so their shares come only
    // from the weighted first draw.
    const QStringList commonDescriptors{cie, art, eti, len, fam};
    // These weights also sum to 1000, so the first level gets 0.3 % and the third 40 %.
    const QList<std::pair<int, QString>> firstLevel{
        {3, levels[0]}, {300, levels[1]}, {400, levels[2]}, {297, levels[3]}};
    const QStringList kinds
        = utf8List({"Guía", "Cuaderno", "Taller", "Fichas", "Proyecto", "Antología", "Manual",
                    "Programa", "Propuestas", "Materiales", "Juegos", "Actividades", "Recursos"});
    // None of these holds a rare word.
    const QStringList topics = utf8List({"lectura compartida",
                                         "la célula",
                                         "los volcanes",
                                         "el agua",
                                         "los ríos de España",
                                         "geometría",
                                         "las fracciones",
                                         "la convivencia",
                                         "los derechos humanos",
                                         "la música popular",
                                         "el teatro",
                                         "la pintura",
                                         "la ortografía",
                                         "la poesía",
                                         "el cómic",
                                         "las plantas",
                                         "los animales del bosque",
                                         "el reciclaje",
                                         "la energía",
                                         "el clima",
                                         "la Edad Media",
                                         "la Prehistoria",
                                         "los mapas",
                                         "el cuerpo humano",
                                         "la alimentación",
                                         "la salud",
                                         "la educación vial",
                                         "la igualdad",
                                         "las emociones",
                                         "la familia",
                                         "el barrio",
                                         "la escritura",
                                         "el periódico escolar",
                                         "la radio escolar",
                                         "la biblioteca",
                                         "los números",
                                         "la medida",
                                         "el tiempo",
                                         "las estaciones",
                                         "los oficios",
                                         "la Constitución",
                                         "la Unión Europea",
                                         "el patrimonio",
                                         "la danza",
                                         "el ritmo",
                                         "la voz",
                                         "las canciones de corro",
                                         "el dibujo",
                                         "la fotografía",
                                         "el cine",
                                         "los juegos "
                                         "tradicionales",
                                         "la mediación",
                                         "la tutoría",
                                         "la evaluación",
                                         "la diversidad",
                                         "la ciudadanía",
                                         "la ética",
                                         "el debate",
                                         "el vocabulario",
                                         "la gramática"});
    // Three empty tails make "no tail" the likeliest outcome, at 3 in 10.
    const QStringList tails
        = utf8List({"", "", "", " para el aula", " en el centro", " paso a paso", " para familias",
                    " en equipo", " con ejemplos", " para empezar"});
    const QStringList authors
        = utf8List({"Lucía Berrocal Díaz", "Marta Izquierdo Soler", "Andrés Villalobos Peña",
                    "Carmen Lozano Rey", "Tomás Arribas Gil", "Samira El Idrissi",
                    "Óscar Navarro Benítez", "Colectivo Aula Abierta", "Equipo de Orientación"});
    const QStringList publishers
        = utf8List({"Ediciones Albada", "Editorial Ribera", "Ediciones del Faro",
                    "Centro de Profesores", "Consejería de Educación"});

    CatalogueWriter writer(path);
    for (int i = 1; i <= count; ++i) {
        SampleCard card;
        card.id = i;

        QString topic;
        // One draw in 1000 picks a forced topic: 0–3 gives 0.4 %, 4–18 gives 1.5 % and 19–48 gives
        // 3 %. The other 951 draws go to the uniform topic list, which holds none of those words.
        const quint32 r = random.bounded(1000u);
        if (r < 4)
            topic = QStringLiteral("astronomía");
        else if (r < 19)
            topic = QStringLiteral("el huerto escolar");
        else if (r < 49)
            topic = QStringLiteral("el cuento");
        else
            topic = pick(random, topics);
        QString kind = pick(random, kinds);
        // One kind in ten gets a number from 1 to 24, since the upper bound of bounded(1, 25) is
        // excluded.
        if (random.bounded(10u) == 0)
            kind += QStringLiteral(" %1").arg(random.bounded(1, 25));
        QString titulo = kind + QStringLiteral(" de ") + topic + pick(random, tails);
        // Nothing else is drawn for it, so both kinds hold the same cards but for the title.
        if (titles == SyntheticTitles::Distinct)
            titulo += u' ' + QString::number(i);
        card.titulo = titulo;

        QString descriptor = weighted(random, firstDescriptor);
        // 15 % of cards get a second descriptor. If it matches the first it is dropped, but the
        // draw is still spent.
        if (random.bounded(100u) < 15) {
            const QString second = pick(random, commonDescriptors);
            if (second != descriptor)
                descriptor += QStringLiteral(", ") + second;
        }
        card.descriptores = descriptor;

        QString level = weighted(random, firstLevel);
        // 20 % of cards widen the second level to include the third, or the third to include the
        // fourth. Cards on the first or fourth level stay single, though the draw is still
        // consumed.
        if (random.bounded(100u) < 20) {
            if (level == levels[1])
                level += QStringLiteral(", ") + levels[2];
            else if (level == levels[2])
                level += QStringLiteral(", ") + levels[3];
        }
        card.nivel = level;

        card.autor = pick(random, authors);
        card.enlace = QStringLiteral("https://www.educacionfpydeportes.gob.es/recursos/%1").arg(i);
        card.editorial = pick(random, publishers);
        // Gives years 1995 to 2006, since bounded(12) returns 0 to 11.
        card.anio = 1995 + random.bounded(12);
        card.idioma = QStringLiteral("Español");
        // Drawn separately from the kind in the title, so format and title can differ.
        card.formato = pick(random, kinds);
        // One card in three gets a summary, while the others leave resumen unset. The draw happens
        // for every card.
        if (random.bounded(3u) == 0)
            card.resumen = QStringLiteral("Recurso sobre %1 para trabajar en clase.").arg(topic);
        // Names a picture for each card, but this function writes no picture files.
        card.imagen = QStringLiteral("ficha%1.png").arg(i);
        writer.add(card);
    }
    // Runs once, after every card has been added.
    writer.commit();
}
