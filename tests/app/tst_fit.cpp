#include "app/Module1.h"
#include "app/frm_Autores.h"
#include "app/frm_Principal.h"
#include "app/frm_Splash.h"
#include "card/frm_Ficha.h"
#include "frame/CommonFrame.h"
#include "guide/frm_Orlaneva.h"
#include "search/frm_Tarvelo.h"
#include "toolkit/Services.h"
#include "toolkit/Units.h"

#include "TestSupport.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using testing::WindowCase;
using testing::windowCase;

// Runs on the screen and at the scale its environment gives (a 1366x768 laptop at 125 % and
// 150 %, or larger text; a large screen at 100 %): every window lies inside the screen's
// available area with every control inside it, in the proportions of its design.
class TestFit : public QObject
{
    Q_OBJECT

    static QSize designPixels()
    {
        // At the screen's own density, before any fitting.
        const double scale = tk::drawingScale();
        return QSize(qRound(frame::kClientWidth / (tk::Screen::TwipsPerPixelX() * scale)),
                     qRound(frame::kClientHeight / (tk::Screen::TwipsPerPixelY() * scale)));
    }

    // Where an image has pixels of the kind asked for.
    template<class Kind>
    static QRect boundsOf(const QImage &image, const Kind &kind)
    {
        QRect found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (kind(image.pixelColor(x, y)))
                    found |= QRect(x, y, 1, 1);
        return found;
    }

private slots:
    void initTestCase()
    {
        qInfo() << "screen" << QGuiApplication::primaryScreen()->availableGeometry() << "ratio"
                << qApp->devicePixelRatio();
    }

    void everyWindowFitsTheScreen_data()
    {
        QTest::addColumn<WindowCase>("window");
        QTest::addColumn<bool>("search");
        QTest::newRow("splash") << windowCase<frm_Splash>() << false;
        QTest::newRow("main") << windowCase<frm_Principal>() << false;
        QTest::newRow("search with results") << windowCase<frm_Tarvelo>() << true;
        QTest::newRow("card") << windowCase<frm_Ficha>() << false;
        QTest::newRow("guide") << windowCase<frm_Orlaneva>() << false;
        QTest::newRow("authors") << windowCase<frm_Autores>() << false;
    }
    void everyWindowFitsTheScreen()
    {
        QFETCH(WindowCase, window);
        QFETCH(bool, search);
        testing::WindowSession session;
        session.folder.writeCatalogue(
            {{1, u"Cuentos"_s, u"Primaria"_s, u"Lengua"_s, u"https://example.org"_s, u"1.png"_s},
             {2, u"Cuentos de animales"_s, u"Infantil"_s, u"Lengua"_s, u"https://example.org"_s,
              u"1.png"_s}});
        session.folder.writePicture("Fichas/1.png", {1100, 800});
        Module1::iIdFicha = 1;
        tk::Form &form = window.form();
        tk::dispatch([&] { form.Show(); });
        if (search) {
            auto &tarvelo = static_cast<frm_Tarvelo &>(form);
            tarvelo.cmdBuscar.button()->click();
            QCOMPARE(tarvelo.gridFichas.Rows(), 3);
        }
        QWidget *top = form.window();
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();

        // Where the design fits as it is, nothing changes.
        const QSize design = designPixels();
        const bool fits
            = design.width() + 16 <= room.width() && design.height() + 48 <= room.height();
        if (fits) {
            QCOMPARE(tk::drawingScale(), 1.0);
            QCOMPARE(top->size().width(), design.width());
        } else {
            QVERIFY(tk::drawingScale() < 1.0);
        }
        QVERIFY2(room.contains(top->frameGeometry()),
                 qPrintable(u"%1x%2+%3+%4"_s.arg(top->frameGeometry().width())
                                .arg(top->frameGeometry().height())
                                .arg(top->frameGeometry().x())
                                .arg(top->frameGeometry().y())));
        // Room for a title bar above, which the window manager draws in the screen's pixels.
        const double asked = qEnvironmentVariable("QT_SCALE_FACTOR", u"1"_s).toDouble();
        QVERIFY(top->height() + 40 / asked <= room.height());
        // A larger scale asked never draws smaller than 100 % would on this screen: where the
        // design and its frame fit at 100 %, the window and its text are at least that large.
        const double ratio = top->devicePixelRatioF();
        const QSize atHundred(qRound(frame::kClientWidth / 15.0),
                              qRound(frame::kClientHeight / 15.0));
        if (asked > 1.0 && atHundred.height() + 48 <= room.height() * ratio) {
            QVERIFY2(top->width() * ratio >= atHundred.width(),
                     qPrintable(u"%1 px wide"_s.arg(top->width() * ratio)));
            // The labels' smallest design size, 9.75 pt, is 13 pixels at 100 %. Qt draws a
            // font at whole logical pixels, whatever size was asked: what it draws is compared.
            for (QLabel *label : top->findChildren<QLabel *>()) {
                const int drawn = QFontInfo(label->font()).pixelSize();
                QVERIFY2(
                    drawn * ratio >= 12.99,
                    qPrintable(
                        u"%1: %2 px at ratio %3"_s.arg(label->objectName()).arg(drawn).arg(ratio)));
            }
        }

        const double across = double(top->width()) / frame::kClientWidth;
        form.Controls().forEach([&](tk::Control *control) {
            QWidget *w = control->widget();
            if (!w || !w->isVisibleTo(top))
                return;
            // A viewer's picture is larger than its box on purpose: its bars reach the rest.
            if (control->Name() == u"pic_Imagen")
                return;
            const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
            QVERIFY2(top->rect().contains(r), qPrintable(control->Name()));
            // Controls of the window itself keep their place in proportion to the window.
            if (w->parentWidget() == top) {
                QVERIFY2(std::abs(r.left() - control->Left() * across) <= 1.5,
                         qPrintable(control->Name()));
                QVERIFY2(std::abs(r.top() - control->Top() * across) <= 1.5,
                         qPrintable(control->Name()));
            }
        });
        if (search) {
            // The grid's last row and its bar are on screen.
            QTableView *view = static_cast<frm_Tarvelo &>(form).gridFichas.view();
            const QRect grid(view->mapTo(top, QPoint(0, 0)), view->size());
            QVERIFY(top->rect().contains(grid));
        }

        tk::dispatch([&] { window.drop(); });
        testing::flushEvents();
    }

    // A graphical button's caption under its picture: every letter whole, inside the bevel, and
    // clear of the picture. The picture stands in as one colour and the caption as another, so
    // each is found where it is drawn.
    void everyCaptionStandsWholeInItsButton_data()
    {
        QTest::addColumn<WindowCase>("window");
        QTest::newRow("search") << windowCase<frm_Tarvelo>();
        QTest::newRow("card") << windowCase<frm_Ficha>();
        QTest::newRow("guide") << windowCase<frm_Orlaneva>();
    }
    void everyCaptionStandsWholeInItsButton()
    {
        QFETCH(WindowCase, window);
        testing::WindowSession session;
        Module1::iIdFicha = 1;
        tk::Form &form = window.form();
        tk::dispatch([&] { form.Show(); });
        int checked = 0;
        for (QToolButton *button : form.window()->findChildren<QToolButton *>()) {
            if (!button->isVisible() || button->text().isEmpty() || button->icon().isNull())
                continue;
            const double ratio = button->devicePixelRatioF();
            QPixmap stand(button->iconSize() * ratio);
            stand.setDevicePixelRatio(ratio);
            stand.fill(Qt::green);
            button->setIcon(QIcon(stand));
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, Qt::red);
            button->setPalette(palette);
            const QImage shown = button->grab().toImage();

            const auto red
                = [](QColor c) { return c.red() - c.green() > 16 && c.red() - c.blue() > 16; };
            const QRect picture = boundsOf(shown, [](QColor c) { return c == QColor(Qt::green); });
            const QRect caption = boundsOf(shown, red);
            // The caption's letters drawn whole, with room all round, as the button draws them.
            QImage free(shown.size() * 3, QImage::Format_RGB32);
            free.setDevicePixelRatio(ratio);
            free.fill(Qt::white);
            {
                QPainter painter(&free);
                painter.setFont(button->font());
                painter.setPen(Qt::red);
                painter.drawText(QRectF(0, button->height(), button->width(), button->height()),
                                 Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic,
                                 button->text());
            }
            const QRect letters = boundsOf(free, red);
            const QString what
                = u"%1 \"%2\" in %3x%4 px: picture %5 px high at %6, caption "
                  u"%7 px high at %8, its letters %9 px"_s.arg(button->objectName(), button->text())
                      .arg(shown.width())
                      .arg(shown.height())
                      .arg(picture.height())
                      .arg(picture.top())
                      .arg(caption.height())
                      .arg(caption.top())
                      .arg(letters.height());
            QVERIFY2(!picture.isEmpty() && !caption.isEmpty(), qPrintable(what));
            // A baseline a fraction of a pixel away may shade one row less.
            QVERIFY2(caption.height() >= letters.height() - 1, qPrintable(what));
            QVERIFY2(caption.bottom() < shown.height() - ratio, qPrintable(what));
            QVERIFY2(caption.top() > picture.bottom(), qPrintable(what));
            ++checked;
        }
        QVERIFY(checked > 0);
        tk::dispatch([&] { window.drop(); });
        testing::flushEvents();
    }
};

QTEST_MAIN(TestFit)
#include "tst_fit.moc"
