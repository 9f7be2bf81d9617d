// The controls a window is made of (labels, buttons, lists, text boxes, picture boxes, scroll
// bars), named and used as the windows' code names them. Window thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <climits>
#include <functional>
#include <map>

class QLabel;
class QToolButton;
class QLineEdit;
class QComboBox;
class QScrollBar;

namespace tk {

class Form;
class PictureBox;

// Colours the controls use when a window does not set its own.
namespace SystemColor {
QColor WindowBackground();
QColor ActiveBorder();
QColor ButtonText();
} // namespace SystemColor

QFont Font(const QString &family, double pointSize, bool bold = false, bool italic = false);

// Tells assistive tools the text now, wherever the focus is, from beside the widget: a
// notification, which screen readers speak at once. Nothing is shown.
void announce(QWidget *near, const QString &text);

// Base of every control. The wrapper lives as long as its window object; the Qt widget
// exists only while the window is loaded. Geometry is kept in twips exactly as set, so
// reading it back gives what the window wrote; the widget gets the nearest pixels.
class Control
{
public:
    Control() = default;
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;
    virtual ~Control();

    const QString &Name() const { return m_name; }
    QWidget *widget() const { return m_widget; }
    bool exists() const { return m_widget != nullptr; }

    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void setLeft(int twips) { Move(twips, m_top, m_width, m_height); }
    void setTop(int twips) { Move(m_left, twips, m_width, m_height); }
    void setHeight(int twips) { Move(m_left, m_top, m_width, twips); }
    void Move(int left, int top) { Move(left, top, m_width, m_height); }
    void Move(int left, int top, int width, int height);

    bool Visible() const { return !w().isHidden(); }
    void setVisible(bool visible) { w().setVisible(visible); }
    bool Enabled() const { return w().isEnabled(); }
    void setEnabled(bool enabled) { w().setEnabled(enabled); }
    QString ToolTipText() const { return w().toolTip(); }
    void setToolTipText(const QString &text);
    int TabIndex() const { return m_tabIndex; }
    void setTabIndex(int index) { m_tabIndex = index; }
    QColor BackColor() const { return w().palette().color(w().backgroundRole()); }
    virtual void setBackColor(const QColor &color);
    void setForeColor(const QColor &color);
    void setFont(const QFont &font) { w().setFont(font); }
    void SetFocus() { w().setFocus(Qt::OtherFocusReason); }
    // Brings the control to the front of its container's stacking order.
    void ZOrder() { w().raise(); }
    // Re-parents the control into a picture box; its place is then in the box's twips.
    void setContainer(PictureBox &container);

    // Called by the window when it builds or drops its controls.
    void attach(Form &form, const QString &name, QWidget *widget);
    virtual void detach();

    // The control a widget of it belongs to; null once the control has let the widget go.
    // A window's widgets are deleted after its controls detach, and events still reach
    // them meanwhile: every widget's events find their control through this, and only this.
    static Control *ownerOfWidget(const QObject *widget);

protected:
    // Throws when the window is not loaded. Inline: a grid being filled asks for it a few
    // dozen times a row.
    QWidget &w() const
    {
        QWidget *widget = m_widget.data();
        if (!widget)
            throwNotLoaded();
        return *widget;
    }
    virtual void applyGeometry();
    [[noreturn]] void throwNotLoaded() const;
    Form *form() const { return m_form; }

private:
    Form *m_form = nullptr;
    QString m_name;
    QPointer<QWidget> m_widget;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    int m_tabIndex = -1;
};

template<class T>
T *ownerOf(const QObject *widget)
{
    return static_cast<T *>(Control::ownerOfWidget(widget));
}

class Label : public Control
{
public:
    void create(Form &form, const QString &name);
    QString Caption() const;
    void setCaption(const QString &text);
    QLabel *label() const;
    // Tells assistive tools the caption now, wherever the focus is: it comes up as a
    // notification, which screen readers speak at once. Nothing is shown.
    void Announce();

protected:
    // Its place in twips stays as written; the widget grows where the text needs it.
    void applyGeometry() override;
};

class CommandButton : public Control
{
public:
    void create(Form &form, const QString &name);
    QString Caption() const;
    void setCaption(const QString &text); // "&Buscar": B is the access key
    // Graphical style: the picture above the caption, at its own pixel size.
    void setPicture(const QString &resource);
    void setBackColor(const QColor &color) override;
    // Escape anywhere in the window presses the button.
    void setCancel(bool cancel);
    QToolButton *button() const;
    std::function<void()> Click;
};

// Picture box: a picture slot drawn at its own size from the top-left corner, clipped,
// the rest in the background colour; a client area for child controls.
class PictureBox : public Control
{
public:
    enum BorderStyleKind : int { vbBSNone = 0, vbFixedSingle = 1 };

    void create(Form &form, const QString &name);

    int ScaleWidth() const;
    int ScaleHeight() const;
    int BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style);
    void setAutoSize(bool on);
    const QImage &Picture() const;
    bool hasPicture() const { return !Picture().isNull(); }
    void setPicture(const QImage &picture);
    void setPicture(const QString &resource);
    void setBackColor(const QColor &color) override;
    QWidget *client() const; // where child controls live

    // What the picture shows, as text for those who cannot see it: assistive tools read it
    // as the picture's description, and Tab then stops at the picture so that the keyboard
    // reaches it. An empty text takes the picture out of the Tab order again.
    void setDescription(const QString &text);
    // A picture that only adorns: assistive tools are not told of it.
    void setDecorative();

    std::function<void()> Resize;
    std::function<void()> Click;

protected:
    void applyGeometry() override;

private:
    int borderPixels() const { return m_borderStyle == vbFixedSingle ? 2 : 0; }
    int m_borderStyle = vbFixedSingle;
    bool m_autoSize = false;
    int m_notifiedWidth = 0;
    int m_notifiedHeight = 0;
};

// A control that types: its key and focus events.
class InputControl : public Control
{
public:
    std::function<void(int &KeyAscii)> KeyPress;
    std::function<void()> GotFocus;
    std::function<void()> LostFocus;
};

// A control that shows a line of text, a text box or a list's edit field: its text, selection
// and background are the line's.
class TextField : public InputControl
{
public:
    QString Text() const;
    void setSelStart(int start);
    void setSelLength(int length);
    void setBackColor(const QColor &color) override;
    virtual QLineEdit *edit() const = 0;
};

class TextBox : public TextField
{
public:
    void create(Form &form, const QString &name);
    void setText(const QString &text);
    QLineEdit *edit() const override;
};

// Drop-down combo box with an edit field and a fixed list.
// A fixed list: its edit field only shows the item chosen, takes no typing and opens the list
// when clicked; assistive tools are told of a list, not of a field to type in.
class ComboBox : public TextField
{
public:
    void create(Form &form, const QString &name);
    void AddItem(const QString &item);
    int ListCount() const;
    QString List(int index) const;
    void setText(const QString &text);
    QComboBox *combo() const;
    QLineEdit *edit() const override;
};

// Scroll bar with 16-bit Min, Max and Value. A Max below Min is accepted and kept.
// Change: after Value changed by arrow, trough, keyboard, end of a thumb drag or program.
// Scroll: repeatedly while the thumb is dragged.
class ScrollBar : public Control
{
public:
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Value() const;
    // No window changes the arrows' step: one, as Qt's bar has it.
    int SmallChange() const { return 1; }
    int LargeChange() const { return m_largeChange; }
    void setMin(int value) { setProperty(m_min, value, INT_MIN); }
    void setMax(int value) { setProperty(m_max, value, INT_MIN); }
    void setValue(int value);
    void setLargeChange(int value) { setProperty(m_largeChange, value, 1); }
    QScrollBar *bar() const;

    std::function<void()> Change;
    std::function<void()> Scroll;

protected:
    void createBar(Form &form, const QString &name, Qt::Orientation orientation);

private:
    // Sets Min, Max or LargeChange: 16 bits, and at least `least`.
    void setProperty(int &property, int value, int least);
    void apply();
    int m_dragStart = 0; // Value when the thumb was taken
    int m_min = 0;
    int m_max = 32767;
    int m_largeChange = 1;
};

class VScrollBar : public ScrollBar
{
public:
    void create(Form &form, const QString &name) { createBar(form, name, Qt::Vertical); }
};

class HScrollBar : public ScrollBar
{
public:
    void create(Form &form, const QString &name) { createBar(form, name, Qt::Horizontal); }
};

// A button that exists only to take up room; never visible.
class HiddenButton : public Control
{
public:
    void create(Form &form, const QString &name);
};

// Controls of one kind sharing a name, addressed by index: Picture(3) is "Picture(3)".
template<class T>
class ControlArray
{
public:
    explicit ControlArray(QString name) : m_name(std::move(name)) { }
    T &operator()(int index) { return m_items[index]; }
    T &create(Form &form, int index)
    {
        T &item = m_items[index];
        item.create(form, m_name + QLatin1Char('(') + QString::number(index) + QLatin1Char(')'));
        return item;
    }

private:
    QString m_name;
    std::map<int, T> m_items;
};

} // namespace tk
