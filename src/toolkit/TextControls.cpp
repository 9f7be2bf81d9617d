/*
 * Text boxes and editable combo boxes. Each create makes the Qt widget on the form's client area,
 * attaches it under its name and installs an InputFilter. The filter turns key and focus events
 * into the control's KeyPress, GotFocus and LostFocus, each run through dispatch. Accessors cast
 * the attached widget back to its Qt class, and selections start at the cursor that SelStart sets.
 */
#include "toolkit/Controls.h"

#include "common/Error.h"
#include "toolkit/ControlSupport.h"
#include "toolkit/Form.h"
#include "toolkit/Services.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace tk {

using orlaneva::Error;
namespace ErrorNumber = orlaneva::ErrorNumber;

namespace {

// Turns Qt's key and focus events into the KeyPress / GotFocus / LostFocus of a control.
class InputFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events of a widget that belongs to no InputControl pass on untouched.
        InputControl *control = ownerOf<InputControl>(watched);
        if (!control)
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::KeyPress: {
            int code = keyAscii(static_cast<QKeyEvent *>(event));
            if (code == 0 || !control->KeyPress)
                break;
            // The handler gets code by reference; setting it to 0 cancels the key, and returning
            // true keeps the widget from seeing it.
            dispatch([&] { control->KeyPress(code); });
            if (code == 0)
                return true;
            break;
        }
        case QEvent::FocusIn:
            if (control->GotFocus)
                dispatch(control->GotFocus);
            break;
        case QEvent::FocusOut:
            if (control->LostFocus)
                dispatch(control->LostFocus);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// TextBox

void TextBox::create(Form &form, const QString &name)
{
    auto *widget = new QLineEdit(form.client());
    attach(form, name, widget);
    // The widget is the filter's parent, so the filter goes when the widget does.
    widget->installEventFilter(new InputFilter(widget));
    widget->show();
}

QLineEdit *TextBox::edit() const
{
    return static_cast<QLineEdit *>(&w());
}

QString TextBox::Text() const
{
    return edit()->text();
}

void TextBox::setText(const QString &text)
{
    edit()->setText(text);
}

void TextBox::setSelStart(int start)
{
    edit()->setCursorPosition(start);
}

void TextBox::setSelLength(int length)
{
    const int start = edit()->cursorPosition();
    edit()->setSelection(start, length);
}

void TextBox::setBackColor(const QColor &color)
{
    setPaletteColor(w(), QPalette::Base, color);
}

// ComboBox

void ComboBox::create(Form &form, const QString &name)
{
    auto *widget = new QComboBox(form.client());
    widget->setEditable(true);
    // Enter in the edit field adds nothing to the list; items come only through AddItem.
    widget->setInsertPolicy(QComboBox::NoInsert);
    widget->setFocusPolicy(Qt::StrongFocus);
    attach(form, name, widget);
    widget->installEventFilter(new InputFilter(widget));
    widget->show();
}

QComboBox *ComboBox::combo() const
{
    return static_cast<QComboBox *>(&w());
}

void ComboBox::AddItem(const QString &item)
{
    // Adding to an empty combo makes the new item current and replaces the typed text, so the text
    // is kept and put back.
    const QString text = combo()->currentText();
    combo()->addItem(item);
    combo()->setEditText(text);
}

int ComboBox::ListCount() const
{
    return combo()->count();
}

QString ComboBox::List(int index) const
{
    return combo()->itemText(index);
}

QString ComboBox::Text() const
{
    return combo()->currentText();
}

void ComboBox::setText(const QString &text)
{
    const int index = combo()->findText(text);
    // findText gives -1 for text not in the list, which clears the current item; setEditText then
    // shows the text anyway.
    combo()->setCurrentIndex(index);
    combo()->setEditText(text);
}

void ComboBox::setSelStart(int start)
{
    combo()->lineEdit()->setCursorPosition(start);
}

void ComboBox::setSelLength(int length)
{
    QLineEdit *edit = combo()->lineEdit();
    // The selection runs from the cursor, so setSelStart must come first: start 3 then length 4
    // selects characters 3 to 6.
    edit->setSelection(edit->cursorPosition(), length);
}

void ComboBox::setBackColor(const QColor &color)
{
    setPaletteColor(w(), QPalette::Base, color);
    // The editable field paints its own base, so it takes the colour too.
    setPaletteColor(*combo()->lineEdit(), QPalette::Base, color);
}

} // namespace tk
