/*
 * Checks what the program's windows tell assistive tools: accessible names, descriptions, roles,
 * label relations, spoken notifications, focus events, tab order and access keys. Before each
 * test, init builds a WindowSession with three cards. Each test shows a window through show(),
 * which runs the form's Show inside tk::dispatch, and then queries the QAccessible interfaces of
 * the window's controls by control name. AccessibleEvents turns accessibility on and records every
 * update into a static vector for as long as it lives, so a test scopes one around the action it
 * checks. After each test, cleanup drops every window and fails the test if the session recorded
 * any box.
 */
#include "app/Module1.h"
#include "app/frm_Autores.h"
#include "app/frm_Principal.h"
#include "app/frm_Splash.h"
#include "card/frm_Ficha.h"
#include "guide/frm_Orlaneva.h"
#include "search/frm_Tarvelo.h"
#include "toolkit/Services.h"

#include "EveryWindow.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QtGui/private/qguiapplication_p.h>
#include <QtTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace Qt::StringLiterals;

namespace {

// Maps a window's name to its default instance. Any name not matched falls through to frm_Autores,
// so a misspelled name in a data row tests the authors window rather than failing the lookup.
tk::Form &windowNamed(const QString &name)
{
    if (name == u"frm_Splash")
        return frm_Splash::Default();
    if (name == u"frm_Principal")
        return frm_Principal::Default();
    if (name == u"frm_Tarvelo")
        return frm_Tarvelo::Default();
    if (name == u"frm_Ficha")
        return frm_Ficha::Default();
    if (name == u"frm_Orlaneva")
        return frm_Orlaneva::Default();
    return frm_Autores::Default();
}

// Runs Show inside tk::dispatch, as dropEveryWindow runs the unloads, and returns the same default
// instance so the caller can look up its controls.
tk::Form &show(const QString &name)
{
    tk::Form &form = windowNamed(name);
    tk::dispatch([&] { form.Show(); });
    return form;
}

// What assistive tools are told the widget is called.
QString accessibleName(QWidget *widget)
{
    // Qt returns no interface for an object it cannot describe; the empty name returned then
    // counts as unnamed in the tests below.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Null when the window has no control of that name, so each caller's QVERIFY(iface) also catches a
// wrong control name in its data.
QAccessibleInterface *accessibleOf(tk::Form &form, const QString &control)
{
    tk::Control *c = form.Controls().find(control);
    return c ? QAccessible::queryAccessibleInterface(c->widget()) : nullptr;
}

// What assistive tools were told while the handler was installed. Qt delivers nothing
// unless accessibility is on, which a test turns on for itself.
struct AccessibleEvents
{
    // Fields are copied out while the handler runs, because the event exists only for that call;
    // role and name are read from the interface as they stand at that moment.
    struct Event
    {
        QAccessible::Event type;
        // Kept only to be compared with widgets by identity, never dereferenced.
        QObject *object;
        // A negative child means the event is about the object itself; zero or more names one of
        // its children, such as a grid cell.
        int child;
        QAccessible::Role role;
        QString name;
    };
    // Static because installUpdateHandler takes a plain function pointer, which only a lambda
    // without captures converts to. One instance at a time therefore owns the vector, and a new
    // instance clears what an older one recorded.
    static inline std::vector<Event> seen;

    AccessibleEvents()
    {
        // Starts empty, so of() reports only what happened after this instance was made.
        seen.clear();
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            QAccessibleInterface *iface = event->accessibleInterface();
            seen.push_back({event->type(), event->object(), event->child(),
                            iface ? iface->role() : QAccessible::NoRole,
                            iface ? iface->text(QAccessible::Name) : QString()});
        });
        // With the platform inactive Qt delivers no updates at all, so the handler above would
        // never be called.
        platform()->setActive(true);
    }
    ~AccessibleEvents()
    {
        // Turned off before the handler is removed, so later tests run with accessibility off and
        // no update reaches a handler that is gone.
        platform()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    }
    static QPlatformAccessibility *platform()
    {
        // Reached through Qt's private header, since the platform's accessibility object has no
        // public accessor.
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    // Keeps delivery order, so back() on the result is the most recent event of that type.
    std::vector<Event> of(QAccessible::Event type) const
    {
        std::vector<Event> found;
        for (const Event &event : seen)
            if (event.type == type)
                found.push_back(event);
        return found;
    }
};

// The control of the window that holds the focus (an edit field inside a list counts as
// the list).
QString focusedControl(tk::Form &form)
{
    // Climbs from the focused widget through its parents until one carries the object name of a
    // control of this window. A list's inner edit field thus resolves to the list, and focus
    // outside the window yields "(none)", which then breaks the comparison of the walked order.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (form.Controls().find(w->objectName()))
            return w->objectName();
    // Focus outside the window, or no focus at all.
    return u"(none)"_s;
}

} // namespace

// Each slot gets a fresh session from init, and cleanup checks that session's boxes after every
// slot.
class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<testing::WindowSession> m_session;

private slots:
    void init()
    {
        // Fields in order: number, title, level, descriptors, link, picture file. Card 3 has no
        // picture. Two titles contain "cuentos", which is where the "2 Fichas encontradas." below
        // comes from. In title order "Cuentos de animales" sorts before "Cuentos del mundo"
        // because the space sorts before the letter l.
        m_session = std::make_unique<testing::WindowSession>(std::vector<testing::Card>{
            {1, "Cuentos del mundo", "Primaria", "Lengua y literatura", "https://example.org",
             "1.png"},
            {2, "Cuentos de animales", "Infantil", "Lengua y literatura", "https://example.org",
             "2.png"},
            {3, "La célula", "Secundaria", "Ciencias naturales y sociales", "https://example.org",
             std::nullopt}});
        // Larger than the card window's container: the viewer shows both bars.
        m_session->folder.writePicture("Fichas/1.png", {1100, 800});
        // The card window shows the card with this number; card 1 is the one given the large
        // picture above.
        Module1::iIdFicha = 1;
    }

    void cleanup()
    {
        // Windows are dropped while the session still exists, so their unload handlers run against
        // it.
        testing::dropEveryWindow();
        // Copied before the session is reset, because the reset destroys the list being checked.
        const auto boxes = m_session->boxes.boxes;
        m_session.reset();
        // A failure here fails the test that just ran, and reports the first recorded prompt.
        QVERIFY2(boxes.empty(), boxes.empty() ? "" : qPrintable(boxes.front().prompt));
    }

    // One row per control: the window, the control's name in its window's collection, and the
    // accessible name it must carry.
    void eachControlIsNamedForAssistiveTools_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");

        // Rows are titled "window control", for example "frm_Splash Label".
        const auto row = [](const char *window, const char *control, const QString &name) {
            QTest::addRow("%s %s", window, control)
                << QString::fromLatin1(window) << QString::fromLatin1(control) << name;
        };
        row("frm_Splash", "Label", u"Orlaneva"_s);
        row("frm_Splash", "Picture(0)", u"Portada"_s);
        row("frm_Splash", "Label1", u"Patrocinan:"_s);
        row("frm_Splash", "Picture(3)", u"Patrocinadores"_s);

        // Picture buttons are known by their tooltips.
        row("frm_Principal", "cmdGuia", u"Guía"_s);
        row("frm_Principal", "cmdBusqueda", u"Búsqueda de Fichas"_s);
        row("frm_Principal", "cmdAutores", u"Autores"_s);
        row("frm_Principal", "cmdVolver", u"Salir"_s);
        row("frm_Principal", "Label3", u"Buscador"_s);
        row("frm_Principal", "PicContenedor", u"Presentación"_s);
        // The container and the viewer's image box inside it carry the same name.
        row("frm_Principal", "pic_Imagen", u"Presentación"_s);
        row("frm_Principal", "Vertical_Scroll", u"Desplazamiento vertical"_s);
        row("frm_Principal", "Horizontal_Scroll", u"Desplazamiento horizontal"_s);

        // The lists and the text box are named by the label on their left, colon dropped.
        row("frm_Tarvelo", "cboDescriptores", u"Descriptores"_s);
        row("frm_Tarvelo", "cboNivelesEducativos", u"Nivel Educativo"_s);
        row("frm_Tarvelo", "txtTitulo", u"Título"_s);
        row("frm_Tarvelo", "lblProvincia", u"Descriptores:"_s);
        // The access-key mark is not part of a caption's name.
        row("frm_Tarvelo", "cmdBuscar", u"Buscar"_s);
        row("frm_Tarvelo", "cmdNuevaBusqueda", u"Nueva Búsqueda"_s);
        row("frm_Tarvelo", "gridFichas", u"Fichas encontradas"_s);
        row("frm_Tarvelo", "Label2",
            u"Para visualizar el contenido de cada Ficha haga doble click en la Ficha "
            u"seleccionada."_s);
        row("frm_Tarvelo", "cmdVolver", u"Volver"_s);

        // The link button of the card window is named for what it does, not by its caption.
        row("frm_Ficha", "cmdVinculo", u"Abrir enlace"_s);
        row("frm_Ficha", "cmdVolver", u"Volver"_s);
        row("frm_Ficha", "PicContenedor", u"Imagen de la ficha"_s);
        row("frm_Ficha", "pic_Imagen", u"Imagen de la ficha"_s);
        row("frm_Orlaneva", "cmdVinculo", u"Descargar guía"_s);
        row("frm_Orlaneva", "PicContenedor", u"Portada de la guía"_s);
        row("frm_Autores", "Picture(0)", u"Autores"_s);
        row("frm_Autores", "lblProvincia", u"Autores:"_s);
        row("frm_Autores", "cmdVolver", u"Volver"_s);
    }
    // QVERIFY2 prints the control's name when the window has no such control, before any name is
    // compared.
    void eachControlIsNamedForAssistiveTools()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, name);
        tk::Form &form = show(window);
        tk::Control *c = form.Controls().find(control);
        QVERIFY2(c, qPrintable(control));
        QCOMPARE(accessibleName(c->widget()), name);
    }

    // One row per window; everyButtonOfEveryWindowIsDescribed reuses these rows.
    void noVisibleControlIsLeftUnnamed_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *window : {"frm_Splash", "frm_Principal", "frm_Tarvelo", "frm_Ficha",
                                   "frm_Orlaneva", "frm_Autores"})
            QTest::newRow(window) << QString::fromLatin1(window);
    }
    // Checks every visible control, except those the two rules below leave out, and lists by name
    // any whose accessible name is empty.
    void noVisibleControlIsLeftUnnamed()
    {
        QFETCH(QString, window);
        tk::Form &form = show(window);
        QStringList unnamed;
        int seen = 0;
        form.Controls().forEach([&](tk::Control *control) {
            QWidget *widget = control->widget();
            // Visibility relative to the window, so the result does not depend on the window being
            // mapped on screen.
            if (!widget->isVisibleTo(form.window()))
                return;
            // A label without text shows nothing: assistive tools pass over it.
            if (auto *label = qobject_cast<QLabel *>(widget); label && label->text().isEmpty())
                return;
            // Counted before the decorative check, so adorning pictures count as visited even
            // though they need no name.
            ++seen;
            // So they do over a picture that only adorns.
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
                iface && iface->state().invisible)
                return;
            if (accessibleName(widget).isEmpty())
                unnamed << control->Name();
        });
        // At least five controls must have been visited, so a window whose controls were all
        // skipped cannot pass with nothing checked.
        QVERIFY(seen >= 5);
        // The message lists every unnamed control at once, not only the first.
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
    }

    // Each text input is paired with the control name of the label that must name it.
    void theLabelBesideAnInputIsItsLabel_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("label");
        QTest::newRow("descriptors") << "cboDescriptores"
                                     << "lblProvincia";
        QTest::newRow("levels") << "cboNivelesEducativos"
                                << "Label1";
        QTest::newRow("title") << "txtTitulo"
                               << "Label4";
    }
    // Checks the pairing two ways: as the label's buddy, and as the Label relation a screen reader
    // reads from the input.
    void theLabelBesideAnInputIsItsLabel()
    {
        QFETCH(QString, input);
        QFETCH(QString, label);
        tk::Form &form = show(u"frm_Tarvelo"_s);
        QWidget *inputWidget = form.Controls().find(input)->widget();
        QWidget *labelWidget = form.Controls().find(label)->widget();
        QCOMPARE(qobject_cast<QLabel *>(labelWidget)->buddy(), inputWidget);
        // The relation assistive tools follow from the input to its label.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(inputWidget);
        bool labelled = false;
        // Each relation is a pair of interface and relation type; any pair whose interface wraps
        // the label widget is enough.
        for (const auto &relation : iface->relations(QAccessible::Label))
            labelled = labelled || relation.first->object() == labelWidget;
        QVERIFY(labelled);
    }

    // Pictures that only adorn; each must be hidden from assistive tools entirely.
    void decorativePicturesAreNotAnnounced_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::newRow("splash banner") << "frm_Splash"
                                       << "Picture(1)";
        QTest::newRow("search drawing") << "frm_Tarvelo"
                                        << "Picture(0)";
        // Three more rows, titled for example "search icon Picture(1)".
        for (const char *icon : {"Picture(1)", "Picture(2)", "Picture(4)"})
            QTest::addRow("search icon %s", icon) << "frm_Tarvelo" << icon;
    }
    // All four must hold: no Graphic role, the invisible state set, no name and no description.
    void decorativePicturesAreNotAnnounced()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QAccessibleInterface *iface = accessibleOf(show(window), control);
        QVERIFY(iface);
        QVERIFY(iface->role() != QAccessible::Graphic);
        QVERIFY(iface->state().invisible);
        QCOMPARE(iface->text(QAccessible::Name), QString());
        QCOMPARE(iface->text(QAccessible::Description), QString());
    }

    // The opposite case to the decorative pictures: pictures that show content must be announced.
    void picturesAreNamedForWhatTheyShow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("presentation") << "frm_Principal"
                                      << "pic_Imagen" << u"Presentación"_s;
        QTest::newRow("guide cover") << "frm_Orlaneva"
                                     << "pic_Imagen" << u"Portada de la guía"_s;
        QTest::newRow("authors") << "frm_Autores"
                                 << "Picture(0)" << u"Autores"_s;
        QTest::newRow("card") << "frm_Ficha"
                              << "pic_Imagen" << u"Imagen de la ficha"_s;
        QTest::newRow("sponsors") << "frm_Principal"
                                  << "Picture(3)" << u"Patrocinadores"_s;
    }
    // Needs the Graphic role, the expected name and no invisible state, the reverse of
    // decorativePicturesAreNotAnnounced.
    void picturesAreNamedForWhatTheyShow()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, name);
        QAccessibleInterface *iface = accessibleOf(show(window), control);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Graphic);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QVERIFY(!iface->state().invisible);
    }

    // Expected description text: one "label: value" line per field of the card's row.
    void theCardPictureCarriesTheCardsRow_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        // The empty summary is left out; the rest in the table's order, each named as the card
        // shows it.
        QTest::newRow("card 1") << 1
                                << u"Ficha número: 1\nTítulo: Cuentos del mundo\nAutor: Autora\n"
                                   u"Enlace: https://example.org\nNivel educativo: Primaria\n"
                                   u"Descriptores: Lengua y literatura\nEditorial: Editorial\n"
                                   u"Año: 2004\nIdioma: Español\nFormato: Libro\nImagen: 1.png"_s;
        QTest::newRow("card 2") << 2
                                << u"Ficha número: 2\nTítulo: Cuentos de animales\nAutor: Autora\n"
                                   u"Enlace: https://example.org\nNivel educativo: Infantil\n"
                                   u"Descriptores: Lengua y literatura\nEditorial: Editorial\n"
                                   u"Año: 2004\nIdioma: Español\nFormato: Libro\nImagen: 2.png"_s;
    }
    // Shows another card first and then the requested one in the same default window, so a pass
    // proves the description is rewritten when the window is shown again with a new card.
    void theCardPictureCarriesTheCardsRow()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        // Gives card 2 a picture that loads, as card 1 already has.
        m_session->folder.writePicture("Fichas/2.png", {200, 100});
        // Another card first: the window chosen again shows the second card's row.
        Module1::iIdFicha = id == 1 ? 2 : 1;
        show(u"frm_Ficha"_s);
        Module1::iIdFicha = id;
        tk::Form &card = show(u"frm_Ficha"_s);
        QAccessibleInterface *iface = accessibleOf(card, u"pic_Imagen"_s);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Description), text);
        // Focusable so the keyboard can reach the picture; the card row of the tab order includes
        // pic_Imagen.
        QVERIFY(iface->state().focusable);
    }

    // Each row names a button, its accessible description and its tooltip; an empty tooltip means
    // the button must have none.
    void eachButtonSaysWhatItDoes_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("tooltip");

        // The same description is expected on every window's return button except the main
        // window's, which ends the program.
        const QString back = u"Cierra esta ventana y vuelve a la anterior."_s;
        const QString linkTip
            = u"Haga clic en el botón para abrir el vínculo asociado a la Ficha."_s;
        const auto row = [](const char *window, const char *button, const QString &description,
                            const QString &tooltip) {
            QTest::addRow("%s %s", window, button)
                << QString::fromLatin1(window) << QString::fromLatin1(button) << description
                << tooltip;
        };
        row("frm_Principal", "cmdGuia", u"Abre la guía de Orlaneva."_s, u"Guía"_s);
        row("frm_Principal", "cmdBusqueda", u"Abre la ventana para buscar fichas en el catálogo."_s,
            u"Búsqueda de Fichas"_s);
        row("frm_Principal", "cmdAutores", u"Muestra los autores de Orlaneva."_s, u"Autores"_s);
        row("frm_Principal", "cmdVolver", u"Cierra todas las ventanas y termina el programa."_s,
            QString());
        row("frm_Tarvelo", "cmdBuscar", u"Busca las fichas que cumplen los criterios elegidos."_s,
            QString());
        row("frm_Tarvelo", "cmdNuevaBusqueda",
            u"Borra los criterios y las fichas encontradas para empezar otra búsqueda."_s,
            QString());
        row("frm_Tarvelo", "cmdVolver", back, QString());
        // Both link buttons keep the one tooltip; only the card's opens a card's link.
        row("frm_Ficha", "cmdVinculo",
            u"Abre el enlace de la ficha con el programa del escritorio."_s, linkTip);
        row("frm_Ficha", "cmdVolver", back, QString());
        row("frm_Orlaneva", "cmdVinculo",
            u"Abre el documento de la guía con el programa del escritorio."_s, linkTip);
        row("frm_Orlaneva", "cmdVolver", back, QString());
        row("frm_Autores", "cmdVolver", back, QString());
    }
    // Description and tooltip are checked apart, since one may be set without the other.
    void eachButtonSaysWhatItDoes()
    {
        QFETCH(QString, window);
        QFETCH(QString, button);
        QFETCH(QString, description);
        QFETCH(QString, tooltip);
        tk::Form &form = show(window);
        QAccessibleInterface *iface = accessibleOf(form, button);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Description), description);
        QCOMPARE(form.Controls().find(button)->ToolTipText(), tooltip);
    }

    void everyButtonOfEveryWindowIsDescribed_data() { noVisibleControlIsLeftUnnamed_data(); }
    // Only visible tool buttons are checked; each must carry a non-empty accessible description,
    // and the failure message lists every button that does not.
    void everyButtonOfEveryWindowIsDescribed()
    {
        QFETCH(QString, window);
        tk::Form &form = show(window);
        QStringList bare;
        form.Controls().forEach([&](tk::Control *control) {
            auto *button = qobject_cast<QToolButton *>(control->widget());
            if (!button || !button->isVisibleTo(form.window()))
                return;
            if (QAccessible::queryAccessibleInterface(button)
                    ->text(QAccessible::Description)
                    .isEmpty())
                bare << control->Name();
        });
        QVERIFY2(bare.isEmpty(), qPrintable(bare.join(u", ")));
    }

    // "planetas" matches no title, so the second row hears the no-result message.
    void aSearchIsAnnouncedWhereTheFocusStays_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("found") << "cuentos" << u"2 Fichas encontradas."_s;
        QTest::newRow("none") << "planetas" << u"NO se han encontrado Fichas con esos criteios."_s;
    }
    // The search runs from the title box with Return, and the result must be spoken while the
    // focus stays in the box.
    void aSearchIsAnnouncedWhereTheFocusStays()
    {
        QFETCH(QString, title);
        QFETCH(QString, spoken);
        auto &search = static_cast<frm_Tarvelo &>(show(u"frm_Tarvelo"_s));
        // Activates the window and waits, so key clicks and focus changes act on a window that is
        // really active.
        QApplication::setActiveWindow(search.window());
        QVERIFY(QTest::qWaitForWindowActive(search.window()));
        search.txtTitulo.SetFocus();
        QTest::keyClicks(search.txtTitulo.widget(), title);

        // Twice: the same count is said again after the second search.
        for (int round = 0; round < 2; ++round) {
            // Made anew each round, so each round checks only the events of its own search.
            AccessibleEvents events;
            QTest::keyClick(search.txtTitulo.widget(), Qt::Key_Return);
            // Return runs the search without moving focus out of the title box.
            QCOMPARE(QApplication::focusWidget(), search.txtTitulo.widget());

            int notifications = 0;
            for (const auto &event : events.of(QAccessible::ObjectShow))
                if (event.role == QAccessible::Notification) {
                    QCOMPARE(event.name, spoken);
                    ++notifications;
                }
            QCOMPARE(notifications, 1);
            // Filling the grid moves its current cell; the grid has no focus to report.
            for (const auto &event : events.of(QAccessible::Focus))
                QVERIFY2(event.object != search.gridFichas.widget(),
                         qPrintable(u"focus reported on cell %1"_s.arg(event.child)));
        }
    }

    // Buscar with no criteria finds all three cards. The grid takes focus before events are
    // recorded, so only the Down key's events are seen, and one of them must be a focus event on a
    // cell (child 0 or more) of the grid.
    void theGridReportsItsCurrentCellWhileItHasTheFocus()
    {
        auto &search = static_cast<frm_Tarvelo &>(show(u"frm_Tarvelo"_s));
        QApplication::setActiveWindow(search.window());
        QVERIFY(QTest::qWaitForWindowActive(search.window()));
        search.cmdBuscar.button()->click();
        search.gridFichas.SetFocus();
        AccessibleEvents events;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        bool reported = false;
        for (const auto &event : events.of(QAccessible::Focus))
            reported = reported || (event.object == search.gridFichas.widget() && event.child >= 0);
        QVERIFY(reported);
    }

    // A key that finds no row or column beyond the current one moves nothing, and nothing
    // told a screen reader that the key was taken: the cell is said again.
    void aMoveThatGoesNowhereSaysTheCellAgain_data()
    {
        // Starting cell and key, then the text expected to be spoken.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("spoken"); // empty: the move is told as the focus, not again

        // The grid's row 0 is its header, so rows 1 to 3 hold the cards in title order: "Cuentos
        // de animales", "Cuentos del mundo", "La célula". Row 3 is therefore the last, and Down on
        // it must say "La célula" again.
        QTest::newRow("Down on the last row") << 3 << 1 << int(Qt::Key_Down) << u"La célula"_s;
        QTest::newRow("Page Down on the last row")
            << 3 << 1 << int(Qt::Key_PageDown) << u"La célula"_s;
        QTest::newRow("Up on the first row")
            << 1 << 1 << int(Qt::Key_Up) << u"Cuentos de animales"_s;
        // Row 2 is card 1, "Cuentos del mundo"; column 0 is the first column, so Left from it must
        // repeat that cell's name, "Ficha número 1".
        QTest::newRow("Left on the card number")
            << 2 << 0 << int(Qt::Key_Left) << u"Ficha número 1"_s;
        // A real move: nothing is spoken, and the loop stops after the first round.
        QTest::newRow("Down to the next row") << 1 << 1 << int(Qt::Key_Down) << QString();
    }
    void aMoveThatGoesNowhereSaysTheCellAgain()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(int, key);
        QFETCH(QString, spoken);
        auto &search = static_cast<frm_Tarvelo &>(show(u"frm_Tarvelo"_s));
        QApplication::setActiveWindow(search.window());
        QVERIFY(QTest::qWaitForWindowActive(search.window()));
        search.cmdBuscar.button()->click();
        // Four rows: the header and the three cards that a search with no criteria finds.
        QCOMPARE(search.gridFichas.Rows(), 4);
        search.gridFichas.setRow(row);
        search.gridFichas.setCol(col);
        search.gridFichas.SetFocus();

        // Twice: at an edge, each press is answered.
        for (int round = 0; round < 2; ++round) {
            // Recording restarts each round, so the second press at the same edge must be answered
            // on its own.
            AccessibleEvents events;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            QStringList notifications;
            for (const auto &event : events.of(QAccessible::ObjectShow))
                if (event.role == QAccessible::Notification)
                    notifications << event.name;
            // Exactly the one spoken text, or nothing when the row expects the move to be told as
            // focus.
            QCOMPARE(notifications, spoken.isEmpty() ? QStringList() : QStringList{spoken});
            if (spoken.isEmpty())
                break;
            // At an edge the key leaves the current row where it was.
            QCOMPARE(search.gridFichas.Row(), row);
        }
    }

    // Reaching the grid by Shift+Tab, the row the user stands on is said after the table.
    void reachingTheGridSpeaksItsCurrentRow()
    {
        // After a search the grid comes first in the tab order, so Shift+Tab from the first list
        // lands on it.
        auto &search = static_cast<frm_Tarvelo &>(show(u"frm_Tarvelo"_s));
        QApplication::setActiveWindow(search.window());
        QVERIFY(QTest::qWaitForWindowActive(search.window()));
        search.cmdBuscar.button()->click();
        search.cboDescriptores.SetFocus();
        AccessibleEvents events;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), search.gridFichas.widget());
        // Retried because the row is spoken after the table: the first focus event may be on the
        // grid itself (child below 0), and the cell's follows.
        QTRY_VERIFY(!events.of(QAccessible::Focus).empty()
                    && events.of(QAccessible::Focus).back().child >= 0);
        const auto last = events.of(QAccessible::Focus).back();
        QCOMPARE(last.object, search.gridFichas.widget());
        QAccessibleInterface *grid = accessibleOf(search, u"gridFichas"_s);
        // The recorded child index is resolved through the grid's interface to find which cell was
        // reported.
        QAccessibleInterface *cell = grid->child(last.child);
        QVERIFY(cell && cell->tableCellInterface());
        // The first card in title order, its title cell.
        QCOMPARE(cell->tableCellInterface()->rowIndex(), 0);
        QCOMPARE(cell->text(QAccessible::Name), u"Cuentos de animales"_s);
    }

    // Searching "célula" finds card 3 alone, so its row is the table's row 0.
    void theCardNumberColumnIsLabelled()
    {
        auto &search = static_cast<frm_Tarvelo &>(show(u"frm_Tarvelo"_s));
        search.txtTitulo.setText(u"célula"_s);
        search.cmdBuscar.button()->click();
        QAccessibleInterface *grid = accessibleOf(search, u"gridFichas"_s);
        QAccessibleTableInterface *table = grid->tableInterface();
        QVERIFY(table);
        QAccessibleInterface *id = table->cellAt(0, 0);
        QVERIFY(id);
        // The number cell's accessible name adds the column's caption to the bare number.
        QCOMPARE(id->text(QAccessible::Name), u"Ficha número 3"_s);
        QAccessibleInterface *title = table->cellAt(0, 1);
        QCOMPARE(title->text(QAccessible::Name), u"La célula"_s);
        // Returns the first column header's name, or empty when there is none.
        const auto header = [](QAccessibleInterface *cell) {
            // Qt makes these header cells for the caller and keeps them nowhere; only its cache
            // may delete an interface.
            const auto headers = cell->tableCellInterface()->columnHeaderCells();
            const QString name
                = headers.isEmpty() ? QString() : headers.front()->text(QAccessible::Name);
            for (QAccessibleInterface *made : headers)
                QAccessible::deleteAccessibleInterface(
                    QAccessible::registerAccessibleInterface(made));
            return name;
        };
        QCOMPARE(header(id), u"Ficha número"_s);
        QCOMPARE(header(title), u"TITULO"_s);
        // What is shown stays the bare number.
        QCOMPARE(search.gridFichas.TextMatrix(1, 0), u"3"_s);
    }

    // Any warning that mentions indexOfChild fails this test.
    void theGridsChildrenAreFoundWithoutWarnings()
    {
        auto &search = static_cast<frm_Tarvelo &>(show(u"frm_Tarvelo"_s));
        search.cmdBuscar.button()->click();
        QTest::failOnWarning(QRegularExpression(u"indexOfChild"_s));
        AccessibleEvents events;
        // What an assistive tool does when it walks the tree: each child asked for its place.
        QAccessibleInterface *grid = accessibleOf(search, u"gridFichas"_s);
        // Positive, so the loops below check something.
        QVERIFY(grid->childCount() > 0);
        for (int i = 0; i < grid->childCount(); ++i) {
            QAccessibleInterface *child = grid->child(i);
            QVERIFY(child);
            // Every child the grid hands out must be found at the same index it was asked for.
            QCOMPARE(grid->indexOfChild(child), i);
        }
        // And the grid's own widgets (header, bars, viewport) asked for theirs.
        for (QWidget *w : search.gridFichas.widget()->findChildren<QWidget *>()) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            if (iface && iface->parent())
                iface->parent()->indexOfChild(iface);
        }
    }

    // Three windows with a viewer, each with both bars: six rows.
    void theViewersBarsAreReachedInsideTheirWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("bar");
        for (const char *window : {"frm_Principal", "frm_Ficha", "frm_Orlaneva"})
            for (const char *bar : {"Vertical_Scroll", "Horizontal_Scroll"})
                QTest::addRow("%s %s", window, bar)
                    << QString::fromLatin1(window) << QString::fromLatin1(bar);
    }
    // The bar must be visible, must have no frame or window between it and its window in the
    // accessibility tree, and one key must move it and be reported.
    void theViewersBarsAreReachedInsideTheirWindow()
    {
        QFETCH(QString, window);
        QFETCH(QString, bar);
        tk::Form &form = show(window);
        QApplication::setActiveWindow(form.window());
        QVERIFY(QTest::qWaitForWindowActive(form.window()));
        auto *scrollBar = qobject_cast<QScrollBar *>(form.Controls().find(bar)->widget());
        QVERIFY(scrollBar && scrollBar->isVisibleTo(form.window()));

        // A screen reader takes the first frame above a control for its window: between the
        // bar and the window there must be none.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(scrollBar);
        QCOMPARE(iface->role(), QAccessible::ScrollBar);
        QStringList above;
        // Climbs from the bar's parent until it reaches the window's own interface; any Border or
        // Window role on the way fails.
        for (QAccessibleInterface *p = iface->parent(); p && p->object() != form.window();
             p = p->parent()) {
            QVERIFY(p->role() != QAccessible::Border && p->role() != QAccessible::Window);
            above << p->text(QAccessible::Name);
        }

        AccessibleEvents events;
        // Recording starts before the bar takes focus, so the focus event is caught too.
        form.Controls().find(bar)->SetFocus();
        QTest::keyClick(scrollBar, Qt::Key_Down);
        // One key press moves the bar by one step, from 0 to 1, for both the vertical and the
        // horizontal bar; the accessible value must agree with the widget's.
        QCOMPARE(scrollBar->value(), 1);
        QCOMPARE(iface->valueInterface()->currentValue().toInt(), 1);
        bool focused = false;
        for (const auto &event : events.of(QAccessible::Focus))
            focused = focused || event.object == scrollBar;
        QVERIFY(focused);
        bool moved = false;
        for (const auto &event : events.of(QAccessible::ValueChanged))
            moved = moved || event.object == scrollBar;
        QVERIFY(moved);
    }

    // The count label is read with the same text it shows after the search.
    void theCountLabelIsReadAsItsCount()
    {
        auto &search = static_cast<frm_Tarvelo &>(show(u"frm_Tarvelo"_s));
        search.txtTitulo.setText(u"cuentos"_s);
        search.cmdBuscar.button()->click();
        QCOMPARE(accessibleName(search.lblTotalFichas.widget()), u"2 Fichas encontradas."_s);
    }

    // Each row is a window, whether a search runs first, and the control names in the order Tab
    // reaches them.
    void tabWalksTheControlsInTheirOrder_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("afterSearch");
        QTest::addColumn<QStringList>("order");

        QTest::newRow("main") << "frm_Principal" << false
                              << QStringList{"cmdGuia",          "cmdBusqueda", "cmdAutores",
                                             "cmdVolver",        "pic_Imagen",  "Vertical_Scroll",
                                             "Horizontal_Scroll"};
        // The grid takes no focus until a search has found cards.
        QTest::newRow("search") << "frm_Tarvelo" << false
                                << QStringList{"cboDescriptores",  "cboNivelesEducativos",
                                               "txtTitulo",        "cmdBuscar",
                                               "cmdNuevaBusqueda", "cmdVolver"};
        QTest::newRow("search with results")
            << "frm_Tarvelo" << true
            << QStringList{"gridFichas", "cboDescriptores", "cboNivelesEducativos",
                           "txtTitulo",  "cmdBuscar",       "cmdNuevaBusqueda",
                           "cmdVolver"};
        // The never-visible Command1 comes first in the order but never takes the focus; the
        // viewer's bars come after the window's own controls.
        // The card's picture, which carries the card as text, comes after the buttons.
        QTest::newRow("card") << "frm_Ficha" << false
                              << QStringList{"cmdVolver", "cmdVinculo", "pic_Imagen",
                                             "Vertical_Scroll", "Horizontal_Scroll"};
        // The pictures that say something are reached too, to be heard.
        QTest::newRow("guide") << "frm_Orlaneva" << false
                               << QStringList{"cmdVolver", "cmdVinculo", "pic_Imagen",
                                              "Vertical_Scroll", "Horizontal_Scroll"};
        QTest::newRow("authors") << "frm_Autores" << false
                                 << QStringList{"Picture(0)", "cmdVolver"};
    }
    // Tab walks the whole order and wraps back to the first control; Shift+Tab then walks the same
    // order back.
    void tabWalksTheControlsInTheirOrder()
    {
        QFETCH(QString, window);
        QFETCH(bool, afterSearch);
        QFETCH(QStringList, order);

        tk::Form &form = show(window);
        QApplication::setActiveWindow(form.window());
        QVERIFY(QTest::qWaitForWindowActive(form.window()));
        // With a search done first, the grid is filled and focused before the walk starts from it.
        if (afterSearch) {
            auto &search = static_cast<frm_Tarvelo &>(form);
            search.cmdBuscar.button()->click();
            search.gridFichas.SetFocus();
        }
        // Once round and back to the first.
        QStringList walked;
        // Records the focus, then presses Tab, order.size() + 1 times, so the list ends back at
        // the first control.
        for (int i = 0; i <= order.size(); ++i) {
            walked << focusedControl(form);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(walked, order + QStringList{order.front()});

        // Shift+Tab walks back.
        QStringList back;
        // Forward, Tab was pressed one more time than recorded, so focus now stands on the second
        // control. With the authors row: forward walks Picture(0), cmdVolver, Picture(0) and ends
        // on cmdVolver; back then records Picture(0), then cmdVolver; prepended this gives
        // [cmdVolver, Picture(0)].
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            back.prepend(focusedControl(form));
        }
        QStringList expectedBack = order;
        // Moving the first name to the end gives the same list: [cmdVolver, Picture(0)] for the
        // authors row.
        expectedBack.move(0, expectedBack.size() - 1);
        QCOMPARE(back, expectedBack);
    }

    // Alt+B runs the search on the typed title; Alt+N then clears the criteria, the results and
    // the count.
    void accessKeysRunTheSearchAndStartANewOne()
    {
        auto &search = static_cast<frm_Tarvelo &>(show(u"frm_Tarvelo"_s));
        QApplication::setActiveWindow(search.window());
        QVERIFY(QTest::qWaitForWindowActive(search.window()));
        search.txtTitulo.SetFocus();
        QTest::keyClicks(search.txtTitulo.widget(), u"cuentos"_s);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier);
        QTRY_COMPARE(search.lblTotalFichas.Caption(), u"2 Fichas encontradas."_s);
        // A header row and the two cards whose titles contain "cuentos"; the typed title stays in
        // its box.
        QCOMPARE(search.gridFichas.Rows(), 3);
        QVERIFY(search.gridFichas.Enabled());
        QCOMPARE(search.txtTitulo.Text(), u"cuentos"_s);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(search.lblTotalFichas.Caption(), QString());
        QCOMPARE(search.txtTitulo.Text(), QString());
        // After a new search the grid keeps two rows and is disabled, so Tab skips it, as the
        // "search" row of the tab order expects.
        QCOMPARE(search.gridFichas.Rows(), 2);
        QVERIFY(!search.gridFichas.Enabled());
    }

    void accessKeysActFromAnyControlOfTheWindow_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("descriptor list") << "cboDescriptores";
        QTest::newRow("level list") << "cboNivelesEducativos";
        QTest::newRow("return button") << "cmdVolver";
    }
    // Alt+B must work whichever control has the focus, including the lists, which refuse typed
    // characters.
    void accessKeysActFromAnyControlOfTheWindow()
    {
        QFETCH(QString, from);
        auto &search = static_cast<frm_Tarvelo &>(show(u"frm_Tarvelo"_s));
        QApplication::setActiveWindow(search.window());
        QVERIFY(QTest::qWaitForWindowActive(search.window()));
        search.Controls().find(from)->SetFocus();
        // The lists refuse typed characters; an access key is no typed character.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier);
        // No criteria are set, so all three cards are found.
        QTRY_COMPARE(search.lblTotalFichas.Caption(), u"3 Fichas encontradas."_s);
    }
};

// Creates the QApplication the widgets need and runs every private slot as a test; the moc include
// below supplies the Q_OBJECT code for this class.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
