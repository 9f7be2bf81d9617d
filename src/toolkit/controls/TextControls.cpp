// Text boxes and combo boxes with a fixed list, and their key and focus events.
#include "toolkit/Controls.h"

#include "toolkit/Form.h"
#include "toolkit/Services.h"
#include "toolkit/controls/ControlSupport.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace tk {

namespace {

// Turns Qt's key and focus events into the KeyPress / GotFocus / LostFocus of a control.
class InputFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        InputControl *control = ownerOf<InputControl>(watched);
        if (!control)
            return false;
        if (event->type() == QEvent::KeyPress)
            return keyCancelled(control->KeyPress, static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusIn)
            dispatch(control->GotFocus);
        else if (event->type() == QEvent::FocusOut)
            dispatch(control->LostFocus);
        return false;
    }
};

// A box whose edit field only shows the item chosen: to assistive tools a list to choose
// from, not a field to type in, which would refuse what they typed.
class ChoiceAccessible : public QAccessibleWidget
{
public:
    explicit ChoiceAccessible(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) { }
    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? combo()->currentText() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = combo()->view()->isVisible();
        state.editable = false;
        return state;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

// The box's edit field opens the list when clicked, as a list's face does.
class ChoiceField : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            static_cast<QComboBox *>(parent())->showPopup();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Known by its class from the moment it exists: an assistive tool may ask about a box while
// it is being made, and the answer is kept.
class ChoiceBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
};

} // namespace

// TextField

QString TextField::Text() const
{
    return edit()->text();
}

void TextField::setSelStart(int start)
{
    edit()->setCursorPosition(start);
}

void TextField::setSelLength(int length)
{
    edit()->setSelection(edit()->cursorPosition(), length);
}

void TextField::setBackColor(const QColor &color)
{
    setPaletteColor(w(), QPalette::Base, color);
    setPaletteColor(*edit(), QPalette::Base, color);
}

// TextBox

void TextBox::create(Form &form, const QString &name)
{
    auto *widget = new QLineEdit(form.client());
    attach(form, name, widget);
    widget->installEventFilter(new InputFilter(widget));
    widget->show();
}

QLineEdit *TextBox::edit() const
{
    return static_cast<QLineEdit *>(&w());
}

void TextBox::setText(const QString &text)
{
    edit()->setText(text);
}

// ComboBox

void ComboBox::create(Form &form, const QString &name)
{
    installAccessibleFactory<accessibleOf<ChoiceBox, ChoiceAccessible>>();
    auto *widget = new ChoiceBox(form.client());
    widget->setEditable(true);
    // The edit field only shows the item chosen: a criterion is chosen, never typed.
    widget->lineEdit()->setReadOnly(true);
    widget->lineEdit()->installEventFilter(new ChoiceField(widget));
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

void ComboBox::setText(const QString &text)
{
    combo()->setCurrentIndex(combo()->findText(text));
    combo()->setEditText(text);
}

QLineEdit *ComboBox::edit() const
{
    return combo()->lineEdit();
}

} // namespace tk
