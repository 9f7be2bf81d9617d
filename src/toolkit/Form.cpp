// Form: loading, showing and unloading a window, its controls and events, and the rule that
// turns an uncaught error into a message. Window thread only.
#include "toolkit/Form.h"

#include "common/Error.h"
#include "toolkit/Appearance.h"
#include "toolkit/HighDpi.h"
#include "toolkit/Services.h"
#include "toolkit/ShownText.h"
#include "toolkit/Units.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tk {

using orlaneva::Error;
namespace ErrorNumber = orlaneva::ErrorNumber;

namespace {

std::vector<Form *> &loadedForms()
{
    static std::vector<Form *> forms;
    return forms;
}

std::vector<std::function<void()>> &droppers()
{
    static std::vector<std::function<void()>> list;
    return list;
}

// A list or a text box is told by the label on its left, on the same line: that label names
// it for assistive tools and is its buddy.
void labelInputs(const ControlCollection &controls)
{
    controls.forEach([&](Control *input) {
        if (!dynamic_cast<TextField *>(input) || !input->widget()->accessibleName().isEmpty())
            return;
        Label *beside = nullptr;
        controls.forEach([&](Control *control) {
            auto *label = dynamic_cast<Label *>(control);
            const bool sameLine = label && label->Top() < input->Top() + input->Height()
                && input->Top() < label->Top() + label->Height();
            if (sameLine && label->Left() < input->Left()
                && (!beside || label->Left() > beside->Left()))
                beside = label;
        });
        if (!beside)
            return;
        QString name = beside->Caption().remove(QLatin1Char('&')).trimmed();
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        input->widget()->setAccessibleName(name);
        beside->label()->setBuddy(input->widget());
    });
}

// A window that fills the screen's height (drawn smaller to fit, or just fitting) goes where it
// fits, under the screen's top edge: a window manager that cascades new windows would push its
// bottom, the grid's last rows and the viewers' bars, off the screen. Elsewhere the window
// manager places it.
void placeInsideScreen(QWidget &window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    constexpr int kCascadeRoom = 120;
    if (drawingScale() == 1.0 && room.height() - window.height() >= kCascadeRoom)
        return;
    const int left = room.left() + std::max(0, (room.width() - window.width()) / 2);
    window.move(left, room.top());
}

Form *loadedFormOf(WId hwnd)
{
    for (Form *form : loadedForms())
        if (hwnd != 0 && form->hWnd() == hwnd)
            return form;
    return nullptr;
}

void dropAllDefaultInstances()
{
    // Newest first, so that a window made by another is gone before its maker.
    auto &list = droppers();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)();
    list.clear();
}

} // namespace

class FormWindow : public QWidget
{
public:
    explicit FormWindow(Form &form) : QWidget(nullptr), m_form(form) { }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_form.handleResize();
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange)
            m_form.handleResize();
    }
    void closeEvent(QCloseEvent *event) override
    {
        // The window decides for itself: it unloads (or refuses) through its own step.
        event->ignore();
        if (!m_form.m_closeRemoved)
            dispatch([this] { m_form.Unload(); });
    }

private:
    Form &m_form;
};

const std::vector<Form *> &Forms()
{
    return loadedForms();
}

void BringFormsForward()
{
    QWidget *top = nullptr;
    for (Form *form : loadedForms()) {
        QWidget *window = form->window();
        if (!window || !window->isVisible())
            continue;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        top = window;
    }
    if (top)
        top->activateWindow();
}

void registerDefaultInstanceDropper(std::function<void()> dropper)
{
    if (droppers().empty())
        qAddPostRoutine(dropAllDefaultInstances);
    droppers().push_back(std::move(dropper));
}

// ControlCollection

void ControlCollection::reserve(const QString &name) const
{
    if (m_byName.count(name))
        throw Error(ErrorNumber::ControlNameInUse,
                    QStringLiteral("Ya hay un control llamado '%1' en la ventana.").arg(name));
    if (!m_form.isLoaded())
        throw Error(
            ErrorNumber::ObjectRequired,
            QStringLiteral("No se puede añadir el control '%1': la ventana no está cargada.")
                .arg(name));
}

void ControlCollection::Remove(const QString &name)
{
    auto it = std::find_if(m_runtime.begin(), m_runtime.end(),
                           [&](const std::unique_ptr<Control> &c) { return c->Name() == name; });
    if (it == m_runtime.end())
        throw Error(ErrorNumber::ControlNotFound,
                    QStringLiteral("No hay ningún control llamado '%1' que quitar.").arg(name));
    std::unique_ptr<Control> control = std::move(*it);
    m_runtime.erase(it);
    m_byName.erase(name);
    if (QWidget *widget = control->widget()) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    control->detach();
}

void ControlCollection::clear()
{
    for (auto &entry : m_byName)
        entry.second->detach();
    m_byName.clear();
    m_runtime.clear();
}

// Form

Form::Form(FormDesign design)
    : m_design(std::move(design)), m_caption(m_design.caption), m_controls(*this)
{ }

Form::~Form()
{
    std::erase(loadedForms(), this);
    if (m_window && QCoreApplication::instance())
        delete m_window.data();
}

QWidget *Form::client() const
{
    if (!m_window)
        throw Error(ErrorNumber::ObjectRequired,
                    QStringLiteral("La ventana '%1' no está cargada.").arg(m_design.name));
    return m_window;
}

void Form::Load()
{
    if (isLoaded())
        return;
    auto *window = new FormWindow(*this);
    window->setObjectName(m_design.name);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Every control takes its colours from here, never from the desktop's theme.
    window->setPalette(programPalette());
    window->setAutoFillBackground(true);
    if (loadedForms().empty())
        fitClientArea(m_design.clientWidth, m_design.clientHeight);
    if (drawingScale() != 1.0) {
        QFont font = QApplication::font();
        if (font.pointSizeF() > 0)
            font.setPointSizeF(scaledPointSize(font.pointSizeF()));
        else
            font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * drawingScale()))));
        window->setFont(font);
    }
    trackFocus();
    window->setWindowTitle(m_caption = m_design.caption);
    if (!m_design.icon.isEmpty())
        window->setWindowIcon(ArtIcon(m_design.icon));
    window->resize(twipsToPixelsX(m_design.clientWidth), twipsToPixelsY(m_design.clientHeight));
    placeInsideScreen(*window);
    m_window = window;
    m_closeRemoved = false;
    m_focusPlaced = false;
    loadedForms().push_back(this);
    try {
        createControls();
        labelInputs(m_controls);
        applyTabOrder();
        Form_Load();
    } catch (...) {
        destroyWindow();
        throw;
    }
}

void Form::applyTabOrder()
{
    // Only what Tab can reach: a widget that takes no focus has no place to keep, and Qt
    // skips a link to it.
    std::vector<QWidget *> ordered;
    auto take = [&](Control *control) {
        if (QWidget *widget = control->widget(); widget && (widget->focusPolicy() & Qt::TabFocus))
            ordered.push_back(widget);
    };
    for (Control *control : controlsInTabOrder())
        take(control);
    for (const std::unique_ptr<Control> &control : m_controls.runtimeControls())
        take(control.get());
    for (size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1], ordered[i]);
}

std::vector<Control *> Form::controlsInTabOrder() const
{
    std::vector<Control *> ordered;
    m_controls.forEach([&](Control *control) {
        if (control->TabIndex() >= 0 && control->widget())
            ordered.push_back(control);
    });
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](Control *a, Control *b) { return a->TabIndex() < b->TabIndex(); });
    return ordered;
}

void Form::Show()
{
    Load();
    if (!m_window)
        return; // the load step unloaded the window again
    m_window->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        m_window->raise();
    m_window->activateWindow();
    if (!m_focusPlaced) {
        m_focusPlaced = true;
        for (Control *control : controlsInTabOrder()) {
            QWidget *widget = control->widget();
            if (widget->isEnabled() && widget->isVisibleTo(m_window)
                && (widget->focusPolicy() & Qt::TabFocus)) {
                widget->setFocus(Qt::TabFocusReason);
                // Shown at once, not from the first key press on.
                markFocus(widget);
                break;
            }
        }
    }
}

void Form::Hide()
{
    Load();
    m_window->hide();
}

void Form::Unload()
{
    if (!isLoaded())
        return;
    int cancel = 0;
    Form_Unload(cancel);
    // The unload step may have cancelled, or unloaded the window itself.
    if (cancel == 0 && isLoaded())
        destroyWindow();
}

void Form::destroyWindow()
{
    std::erase(loadedForms(), this);
    m_controls.clear();
    if (QWidget *window = m_window) {
        m_window = nullptr;
        window->hide();
        window->deleteLater();
    }
}

void Form::setCaption(const QString &caption)
{
    // X11 refuses a caption past its largest request (16 MiB), and the program died of it.
    m_caption = shownText(caption, ShownTextMost);
    if (m_window)
        m_window->setWindowTitle(m_caption);
}

int Form::ScaleWidth() const
{
    return m_window && !m_window->isMinimized() ? pixelsToTwipsX(m_window->width()) : 0;
}

int Form::ScaleHeight() const
{
    return m_window && !m_window->isMinimized() ? pixelsToTwipsY(m_window->height()) : 0;
}

void Form::applyCloseCommand()
{
    if (!m_window || !m_closeRemoved)
        return;
    const bool visible = m_window->isVisible();
    m_window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                             | Qt::WindowMinimizeButtonHint);
    if (visible)
        m_window->show();
}

void Form::handleResize()
{
    dispatch([this] { Form_Resize(); });
}

// Window menu stand-ins: a window's menu is the window itself.

SystemMenu *GetSystemMenu(WId hwnd, bool revert)
{
    // Reverting gives no menu to change, as the service it stands for.
    return revert ? nullptr : loadedFormOf(hwnd);
}

bool DeleteMenu(SystemMenu *menu, unsigned command, unsigned flags)
{
    if (!menu || command != SC_CLOSE || flags != MF_BYCOMMAND
        || std::find(loadedForms().begin(), loadedForms().end(), menu) == loadedForms().end())
        return false;
    menu->removeCloseCommand();
    return true;
}

bool DrawMenuBar(WId hwnd)
{
    Form *form = loadedFormOf(hwnd);
    if (form)
        form->applyCloseCommand();
    return form != nullptr;
}

} // namespace tk
