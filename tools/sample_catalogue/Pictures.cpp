/*
 * Draws the sample catalogue's raster pictures with QPainter: a ruled index card for one
 * SampleCard, a presentation banner, and a guide cover. saveIndexed stores any image with a
 * palette of at most 256 colours. A card's colour comes from kThemes, chosen by which descriptor
 * its descriptores field starts with, and missing fields are shown as a dash. Fonts are requested
 * by family name with pixel sizes, so the drawings keep their proportions whatever the screen
 * resolution.
 */
#include "Pictures.h"

#include "common/Classification.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// One per descriptor, in the order of orlaneva::kDescriptors.
const QColor kThemes[] = {
    QColor(0x2E, 0x7D, 0x32), QColor(0xC6, 0x28, 0x28), QColor(0x6A, 0x1B, 0x9A),
    QColor(0x15, 0x65, 0xC0), QColor(0xEF, 0x6C, 0x00), QColor(0x00, 0x83, 0x8F),
    QColor(0x45, 0x5A, 0x64),
};
// A descriptor added without a matching colour stops the build here.
static_assert(std::size(kThemes) == std::size(orlaneva::kDescriptors));

const QColor kPaper(0xFB, 0xF7, 0xEE);
const QColor kInk(0x26, 0x23, 0x1E);
const QColor kRule(0xC9, 0xD8, 0xE8);
const QColor kMargin(0xE5, 0x9A, 0x9A);

// The first descriptor in kDescriptors order that prefixes the card's text wins. A card with no
// value or no match gets the brown fallback.
QColor themeColour(const std::optional<QString> &descriptores)
{
    if (descriptores) {
        for (std::size_t i = 0; i < std::size(kThemes); ++i) {
            if (descriptores->startsWith(QString::fromUtf8(orlaneva::kDescriptors[i])))
                return kThemes[i];
        }
    }
    return QColor(0x79, 0x55, 0x48);
}

QFont font(const char *family, int pixels, bool bold = false, bool italic = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Both a missing value and an empty string show an em dash.
QString orDash(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("—");
}

} // namespace

// A fixed 1400 x 1800 picture. Every coordinate below is in image pixels.
QImage drawCardPicture(const SampleCard &card)
{
    const int w = 1400, h = 1800;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0xD9, 0xD2, 0xC3));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF paper(40, 40, w - 80, h - 80);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawRoundedRect(paper, 24, 24);

    // Ruled like an index card, with its red margin line.
    p.setPen(QPen(kRule, 2));
    // The rules are 64 pixels apart, the same pitch as the field rows drawn from y = 628.
    for (int y = 620; y < h - 120; y += 64)
        p.drawLine(QPointF(paper.left() + 20, y), QPointF(paper.right() - 20, y));
    p.setPen(QPen(kMargin, 3));
    p.drawLine(QPointF(190, 340), QPointF(190, h - 90));

    const QColor colour = themeColour(card.descriptores);
    // The rounded top band plus a plain rectangle over its lower 60 pixels leaves only the top
    // corners rounded. simplified merges the two into one fill.
    QPainterPath band;
    band.addRoundedRect(QRectF(paper.left(), paper.top(), paper.width(), 260), 24, 24);
    band.addRect(QRectF(paper.left(), paper.top() + 200, paper.width(), 60));
    p.fillPath(band.simplified(), colour);
    p.setPen(QPen(QColor(0x8A, 0x7A, 0x5A), 4));
    p.setBrush(Qt::NoBrush);
    // The border is drawn again after the band so it stays visible over the band's edge.
    p.drawRoundedRect(paper, 24, 24);

    p.setPen(Qt::white);
    p.setFont(font("DejaVu Sans", 40, true));
    p.drawText(QRectF(100, 80, 900, 70), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("FICHA Nº %1").arg(card.id));
    p.setFont(font("DejaVu Sans", 30));
    p.drawText(QRectF(100, 160, 1200, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Orlaneva · Catálogo de recursos educativos"));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(1220, 170), 90, 90);
    p.setPen(colour);
    p.setFont(font("DejaVu Serif", 110, true));
    // This takes the first UTF-16 unit of the title, uppercased, or the dash when there is no
    // title.
    const QString initial = orDash(card.titulo).left(1).toUpper();
    p.drawText(QRectF(1130, 80, 180, 180), Qt::AlignCenter, initial);

    p.setPen(kInk);
    p.setFont(font("DejaVu Serif", 62, true));
    const QRectF titleBox(220, 330, w - 320, 280);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, orDash(card.titulo));

    const QList<std::pair<QString, QString>> fields{
        {QStringLiteral("Autor"), orDash(card.autor)},
        {QStringLiteral("Nivel educativo"), orDash(card.nivel)},
        {QStringLiteral("Descriptores"), orDash(card.descriptores)},
        {QStringLiteral("Editorial"), orDash(card.editorial)},
        {QStringLiteral("Año"), card.anio ? QString::number(*card.anio) : QStringLiteral("—")},
        {QStringLiteral("Idioma"), orDash(card.idioma)},
        {QStringLiteral("Formato"), orDash(card.formato)},
    };
    // Seven rows, each 64 pixels high, put the last field row at 1012.
    int y = 628;
    for (const auto &[label, value] : fields) {
        p.setFont(font("DejaVu Sans", 30, true));
        p.setPen(colour);
        p.drawText(QRectF(220, y, 330, 64), Qt::AlignLeft | Qt::AlignBottom, label + u':');
        p.setFont(font("DejaVu Sans", 32));
        p.setPen(kInk);
        p.drawText(QRectF(560, y, w - 660, 64), Qt::AlignLeft | Qt::AlignBottom, value);
        y += 64;
    }
    // One empty row is left before the summary label. The summary then gets a box six rows high.
    y += 64;
    p.setFont(font("DejaVu Sans", 30, true));
    p.setPen(colour);
    p.drawText(QRectF(220, y, 600, 64), Qt::AlignLeft | Qt::AlignBottom,
               QStringLiteral("Resumen:"));
    y += 64;
    p.setFont(font("DejaVu Serif", 34, false, true));
    p.setPen(kInk);
    p.drawText(QRectF(220, y + 12, w - 320, 64 * 6),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               card.resumen ? *card.resumen : QStringLiteral("Sin resumen."));

    p.setFont(font("DejaVu Sans Mono", 28));
    p.setPen(QColor(0x55, 0x4E, 0x44));
    p.drawText(QRectF(220, h - 200, w - 320, 80), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Enlace: ") + orDash(card.enlace));
    return image;
}

// Smaller than the main window's viewer (15160 x 7000 twips, 1010 x 466 pixels at 100 %) with
// room to spare: the presentation is read whole, without a bar, at any scale.
QImage drawPresentation()
{
    const int w = 960, h = 430;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    p.fillRect(QRect(0, 0, w, 120), QColor(0x1B, 0x3A, 0x5C));
    p.setPen(Qt::white);
    p.setFont(font("DejaVu Serif", 58, true));
    p.drawText(QRect(36, 4, 600, 76), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Orlaneva"));
    p.setFont(font("DejaVu Sans", 22));
    p.drawText(QRect(40, 78, w - 80, 34), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Catálogo de fichas de recursos educativos"));

    p.setPen(QColor(0x26, 0x23, 0x1E));
    p.setFont(font("DejaVu Sans", 19));
    p.drawText(QRect(36, 134, w - 72, 76), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Busque materiales para el aula por descriptor, por nivel educativo "
                              "y por palabras del título. Cada ficha describe un recurso y abre "
                              "su enlace: una página web o un documento del catálogo."));

    const int across = 4, gap = 16;
    // (960 - 72 - 3 * 16) / 4 = 210 pixels per tile. The seven themes fill two rows, 4 and 3, at y
    // = 220 and 298.
    const int tileWidth = (w - 72 - (across - 1) * gap) / across;
    p.setFont(font("DejaVu Sans", 17, true));
    for (std::size_t i = 0; i < std::size(kThemes); ++i) {
        const int column = int(i) % across, row = int(i) / across;
        const QRect tile(36 + column * (tileWidth + gap), 220 + row * 78, tileWidth, 62);
        p.setPen(Qt::NoPen);
        p.setBrush(kThemes[i]);
        p.drawRoundedRect(tile, 10, 10);
        p.setPen(Qt::white);
        p.drawText(tile.adjusted(10, 4, -10, -4), Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromUtf8(orlaneva::kDescriptors[i]));
    }
    p.setPen(QColor(0x1B, 0x3A, 0x5C));
    p.setFont(font("DejaVu Sans", 18, true));
    p.drawText(
        QRect(36, h - 52, w - 72, 36), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Infantil  ·  Primaria  ·  Secundaria  ·  Formación del profesorado"));
    return image;
}

QImage drawGuideCover()
{
    const int w = 1100, h = 1400;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0xF3, 0xEE, 0xE2));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // A stack of record cards, the catalogue's emblem.
    for (int i = 0; i < 7; ++i) {
        // save and restore give each card its own rotation about (550, 820), from -18 to +18
        // degrees in 6-degree steps.
        p.save();
        p.translate(w / 2, 820);
        p.rotate(-18 + i * 6);
        p.setPen(QPen(QColor(0x8A, 0x7A, 0x5A), 3));
        // Cards 0 to 5 use lightened theme colours. Card 6 is drawn last, so the white ruled card
        // lies on top.
        p.setBrush(i == 6 ? QColor(Qt::white) : kThemes[i].lighter(170));
        p.drawRoundedRect(QRectF(-300, -190, 600, 380), 16, 16);
        if (i == 6) {
            p.setPen(QPen(kRule, 3));
            for (int y = -90; y <= 140; y += 46)
                p.drawLine(QPointF(-260, y), QPointF(260, y));
        }
        p.restore();
    }

    p.fillRect(QRect(0, 0, w, 360), QColor(0x1B, 0x3A, 0x5C));
    p.setPen(Qt::white);
    p.setFont(font("DejaVu Serif", 130, true));
    p.drawText(QRect(0, 40, w, 200), Qt::AlignCenter, QStringLiteral("Orlaneva"));
    p.setFont(font("DejaVu Sans", 44));
    p.drawText(QRect(0, 240, w, 80), Qt::AlignCenter, QStringLiteral("Guía de uso del catálogo"));

    p.setPen(QColor(0x26, 0x23, 0x1E));
    p.setFont(font("DejaVu Sans", 34));
    p.drawText(QRect(80, h - 260, w - 160, 200), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("Fichas de recursos educativos para Infantil, Primaria, Secundaria "
                              "y la formación del profesorado"));
    return image;
}

// Counts each colour, builds a palette from the 256 most frequent, and converts to 8-bit indexed
// with it, leaving Qt to map other colours to palette entries. Throws if the file cannot be
// written.
void saveIndexed(const QImage &image, const QString &path, const char *format)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            ++counts[line[x]];
    }
    std::vector<std::pair<int, QRgb>> byCount;
    byCount.reserve(std::size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byCount.emplace_back(it.value(), it.key());
    // Ties in count are broken by RGB value, so the palette does not depend on QHash's iteration
    // order.
    std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QList<QRgb> palette;
    for (std::size_t i = 0; i < byCount.size() && i < 256; ++i)
        palette.append(byCount[i].second);
    const QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8, palette,
                                               Qt::ThresholdDither | Qt::AvoidDither);
    if (!indexed.save(path, format))
        throw std::runtime_error(("cannot write " + path.toStdString()).c_str());
}
