// The base of every window: its lifetime, caption, size in twips and control collection.
#pragma once

#include "toolkit/Controls.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tk {

class Form;

// The window's collection of controls: design controls register themselves at load;
// run-time controls are added and removed by name.
class ControlCollection
{
public:
    explicit ControlCollection(Form &form) : m_form(form) { }
    // Made hidden, last in the Tab order.
    template<class T>
    T &Add(const QString &name);
    // Removes and destroys a control added at run time; throws when there is none.
    void Remove(const QString &name);
    Control *find(const QString &name) const
    {
        const auto it = m_byName.find(name);
        return it == m_byName.end() ? nullptr : it->second;
    }
    template<class F>
    void forEach(F f) const
    {
        for (const auto &entry : m_byName)
            f(entry.second);
    }
    int Count() const { return int(m_byName.size()); }
    // Run-time controls, oldest first: in the tab order they follow the design controls.
    const std::vector<std::unique_ptr<Control>> &runtimeControls() const { return m_runtime; }

    // Bookkeeping used by Control::attach / detach and by the window.
    void registerControl(const QString &name, Control *control) { m_byName[name] = control; }
    void unregisterControl(const QString &name) { m_byName.erase(name); }
    void clear();

private:
    void reserve(const QString &name) const;
    Form &m_form;
    std::map<QString, Control *> m_byName;
    std::vector<std::unique_ptr<Control>> m_runtime;
};

struct FormDesign
{
    QString name; // objectName of the window
    QString caption; // title bar text
    int clientWidth; // twips
    int clientHeight; // twips
    QString icon; // resource path
};

class FormWindow;

// Base of every window. The object lives for the whole run; its Qt window and controls
// exist only while it is loaded.
class Form
{
public:
    explicit Form(FormDesign design);
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;
    virtual ~Form();

    void Load();
    // Virtual: a window that refreshes itself on showing must not be skipped through a Form&.
    virtual void Show();
    void Hide();
    void Unload();
    bool isLoaded() const { return m_window != nullptr; }
    bool isVisible() const { return m_window && m_window->isVisible(); }

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    const QString &Name() const { return m_design.name; }
    // Client area in twips; 0 x 0 while the window is minimised.
    int ScaleWidth() const;
    int ScaleHeight() const;
    WId hWnd() const { return m_window ? m_window->winId() : WId(0); }
    ControlCollection &Controls() { return m_controls; }
    QWidget *window() const { return m_window; } // the Qt top-level window while loaded
    QWidget *client() const;

    // Used by the stand-in for the window menu: the title bar offers no Close and the
    // close request is refused.
    void removeCloseCommand() { m_closeRemoved = true; }
    void applyCloseCommand();
    // Controls with a tab index, in tab order.
    std::vector<Control *> controlsInTabOrder() const;
    // Chains the focus: the design controls by tab index, then the run-time controls. Again
    // whenever a control begins or ceases to take the focus by Tab.
    void applyTabOrder();

    // Runs the resize step as the window's resize event does.
    void handleResize();

protected:
    virtual void Form_Initialize() { }
    virtual void Form_Load() { }
    virtual void Form_Resize() { }
    virtual void Form_Unload(int &Cancel) { (void)Cancel; }
    // Builds the design controls with their design properties, at every load.
    virtual void createControls() = 0;

private:
    friend class FormWindow;
    void destroyWindow();
    FormDesign m_design;
    QString m_caption;
    ControlCollection m_controls;
    QPointer<QWidget> m_window;
    bool m_closeRemoved = false;
    bool m_focusPlaced = false;
};

template<class T>
T &ControlCollection::Add(const QString &name)
{
    auto control = std::make_unique<T>();
    T &ref = *control;
    reserve(name);
    ref.create(m_form, name);
    ref.setVisible(false);
    m_runtime.push_back(std::move(control));
    m_form.applyTabOrder();
    return ref;
}

// The loaded windows, oldest loaded first.
const std::vector<Form *> &Forms();
// Restores the program's minimised windows and raises them, the newest on top and active.
void BringFormsForward();

// Default instances: one object per window class, made the first time code refers to it.
void registerDefaultInstanceDropper(std::function<void()> dropper);

template<class T>
class DefaultForm : public Form
{
public:
    using Form::Form;
    static T &Default()
    {
        if (!s_default) {
            s_default.reset(new T());
            [[maybe_unused]] static const bool registered
                = (registerDefaultInstanceDropper([] { s_default.reset(); }), true);
            // The creation step, once for each default instance made.
            static_cast<DefaultForm &>(*s_default).Form_Initialize();
        }
        return *s_default;
    }
    static bool hasDefault() { return s_default != nullptr; }
    // Destroys the default instance; the next reference makes a new one.
    static void dropDefault()
    {
        // Gone even when its unload step ends the program or fails.
        std::unique_ptr<T> doomed = std::move(s_default);
        if (doomed && doomed->isLoaded())
            doomed->Unload();
    }

private:
    static inline std::unique_ptr<T> s_default;
};

// Stand-ins for the window menu services: the window menu of a top-level window (the window
// itself), the deletion of its Close command and the redraw of its title bar.
using SystemMenu = Form;
SystemMenu *GetSystemMenu(WId hwnd, bool revert);
inline constexpr unsigned SC_CLOSE = 0xF060;
inline constexpr unsigned MF_BYCOMMAND = 0;
bool DeleteMenu(SystemMenu *menu, unsigned command, unsigned flags);
bool DrawMenuBar(WId hwnd);

} // namespace tk
