/*
 * Shows named parameters as rows and turns the user's edits into valueChanged. setParam stores
 * kind, name and value in roles of the second column, and the other methods read these roles to
 * find a row or to decide how to report it. Reports come by different ways: text, numbers and
 * lists when their editor closes, colours and fonts from the dialog button, booleans on a click,
 * and whatever the delegate itself signals. List choices live in the delegate and must be
 * registered before setParam can show one by its index.
 */
#include "gui/widgets/XYZ_ParamTree.h"

#include "base/model/Utilities.h"
#include "gui/stationwindows/Prompt.h"
#include "gui/widgets/EditorDelegate.h"

#include <QDebug>
#include <QTreeWidgetItemIterator>

namespace {

constexpr int valueColumn = 1;

// Takes a font as it is, otherwise tries the variant's conversion, for example from a font's text
// form; what cannot be converted gives the default font.
QFont fontOf(const QVariant &value)
{
    if (value.userType() == QMetaType::QFont)
        return value.value<QFont>();
    // convert() works in place, so it gets a copy.
    QVariant converted = value;
    if (converted.convert(QMetaType::QFont))
        return converted.value<QFont>();
    return QFont();
}

QColor colorOf(const QVariant &value)
{
    // A colour value is taken whole: its text form would lose the alpha of some Qt
    // versions' conversions.
    if (value.userType() == QMetaType::QColor)
        return value.value<QColor>();
    // Text that names no colour gives an invalid QColor.
    return QColor(value.toString());
}

} // namespace

XYZ_ParamTree::XYZ_ParamTree(QWidget *parent)
    : QTreeWidget(parent)
    , m_delegate(new EditorDelegate(this))
{
    qRegisterMetaType<XYZ_ParamTree::PARAM_TYPE>("XYZ_ParamTree::PARAM_TYPE");
    qRegisterMetaType<XYZ_ParamTree::PARAM_TYPE>("TreeParams::ParamType");
    setColumnCount(2);
    setAlternatingRowColors(true);
    setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Values")});
    setColumnWidth(0, 150);
    setColumnWidth(1, 70);
    setFocusPolicy(Qt::NoFocus);
    setItemDelegate(m_delegate);

    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this, [this] { clsEditor(); });
    connect(m_delegate, SIGNAL(btnClicked()), this, SLOT(dlgBtnClick()));
    connect(m_delegate, &EditorDelegate::valueChanged, this,
            [this](int paramType, const QString &paramName, const QVariant &value) {
                emit valueChanged(PARAM_TYPE(paramType), paramName, value);
            });
    // The slot hangs on clicks, not on item changes: setParam may tick a box without causing
    // valueChanged.
    connect(this, SIGNAL(itemClicked(QTreeWidgetItem *, int)), this, SLOT(itemChanged(QTreeWidgetItem *, int)));
}

// The view's own destruction closes open editors; by then this tree can no longer
// report them.
XYZ_ParamTree::~XYZ_ParamTree()
{
    m_delegate->disconnect(this);
}

QTreeWidgetItem *XYZ_ParamTree::setParam(PARAM_TYPE type, const QString &name, const QVariant &value,
                                         QTreeWidgetItem *parent, bool readOnly)
{
    if (name.isEmpty())
        return nullptr;
    QTreeWidgetItem *item = findParam(name, parent);
    if (!item) {
        if (parent)
            item = new QTreeWidgetItem(parent);
        else
            item = new QTreeWidgetItem(this);
    }
    const Qt::ItemFlags editable = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    item->setText(0, name);
    switch (type) {
    case PARAM_COLOR:
        item->setFlags(editable);
        item->setText(valueColumn, colorToText(colorOf(value)));
        break;
    case PARAM_FONT:
        item->setFlags(editable);
        item->setText(valueColumn, fontOf(value).family());
        break;
    case PARAM_BOOL:
        // The flags are left alone here: a new item can be ticked but not edited, so no text
        // editor opens over the box.
        item->setCheckState(valueColumn, value.toBool() ? Qt::Checked : Qt::Unchecked);
        break;
    case PARAM_LIST: {
        QVariant shown = value;
        // An int is taken as a position among the registered choices: with "Off" and "On", 1 shows
        // "On", while 5 is out of range and shows "5".
        if (value.userType() == QMetaType::Int) {
            const QStringList choices = m_delegate->choicesOf(name);
            if (value.toInt() >= 0 && value.toInt() < choices.size())
                shown = choices.at(value.toInt());
        }
        item->setFlags(editable);
        item->setText(valueColumn, shown.toString());
        break;
    }
    default:
        item->setFlags(editable);
        item->setText(valueColumn, value.toString());
        break;
    }
    item->setData(valueColumn, KindRole, int(type));
    item->setData(valueColumn, NameRole, name);
    // Kept whole because the cell may show less: a font row shows its family, while dlgBtnClick
    // starts the dialog from this full value.
    item->setData(valueColumn, ValueRole, value);
    if (readOnly) {
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setBackground(0, QBrush(Qt::red, Qt::Dense6Pattern));
    } else {
        // A row that was read-only before loses its hatching with its lock.
        item->setData(0, Qt::BackgroundRole, QVariant());
    }
    return item;
}

QTreeWidgetItem *XYZ_ParamTree::findParam(const QString &name) const
{
    // The iterator wants a non-const tree; nothing is changed through it.
    for (QTreeWidgetItemIterator it(const_cast<XYZ_ParamTree *>(this)); *it; ++it) {
        if ((*it)->data(valueColumn, NameRole).toString() == name)
            return *it;
    }
    return nullptr;
}

QTreeWidgetItem *XYZ_ParamTree::findParam(const QString &name, QTreeWidgetItem *parent) const
{
    if (!parent)
        return findParam(name);
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->data(valueColumn, NameRole).toString() == name)
            return parent->child(i);
    }
    return nullptr;
}

void XYZ_ParamTree::addChoices(const QString &name, QStringList list)
{
    for (const QString &text : qAsConst(list)) {
        const QPair<QString, QString> choice(name, text);
        // The order matters, since a choice is also known by its position: after A, B, C,
        // registering A again gives B, C, A and moves A from 0 to 2.
        m_delegate->choices.removeAll(choice);
        m_delegate->choices.append(choice);
    }
}

int XYZ_ParamTree::choiceIndex(const QString &name, const QString &text) const
{
    // Gives -1 for a text that is not registered.
    return m_delegate->choicesOf(name).indexOf(text);
}

void XYZ_ParamTree::dlgBtnClick()
{
    QTreeWidgetItem *item = currentItem();
    if (!item)
        return;
    const int kind = item->data(valueColumn, KindRole).toInt();
    QString name = item->data(valueColumn, NameRole).toString();
    if (kind == PARAM_COLOR) {
        const QColor chosen = Prompt::color(textToColor(item->text(valueColumn)), this);
        if (chosen.isValid()) {
            setParam(PARAM_COLOR, name, chosen, item->parent(), false);
            // Painted at once, so the new value is visible before receivers of valueChanged run.
            viewport()->repaint();
            emit valueChanged(PARAM_COLOR, name, chosen);
        }
    } else if (kind == PARAM_FONT) {
        bool accepted = false;
        const QFont chosen = Prompt::font(&accepted, fontOf(item->data(valueColumn, ValueRole)), this);
        if (accepted) {
            setParam(PARAM_FONT, name, chosen, item->parent(), false);
            viewport()->repaint();
            emit valueChanged(PARAM_FONT, name, chosen);
        }
    }
    emit btnClicked(name);
}

void XYZ_ParamTree::clsEditor()
{
    qDebug() << "Editor CLOSED";
    reportClosedEditor(currentItem());
}

void XYZ_ParamTree::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base call may commit and close the editor, so the state is taken before it and compared
    // after; the edited row is previous by then.
    const bool wasEditing = state() == EditingState;
    QTreeWidget::currentChanged(current, previous);
    if (wasEditing && state() != EditingState)
        reportClosedEditor(itemFromIndex(previous));
}

// Reports the row's text for the kinds edited as text; colours, fonts and booleans report
// elsewhere. A list row sends the chosen text, not its position, which choiceIndex can supply. The
// text is not compared with the earlier one, so closing an unchanged editor reports too.
void XYZ_ParamTree::reportClosedEditor(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const int kind = item->data(valueColumn, KindRole).toInt();
    if (kind == PARAM_TEXT || kind == PARAM_INT || kind == PARAM_LIST)
        emit valueChanged(PARAM_TYPE(kind), item->data(valueColumn, NameRole).toString(), item->text(valueColumn));
}

void XYZ_ParamTree::itemChanged(QTreeWidgetItem *item, int column)
{
    if (column != valueColumn || item->data(valueColumn, KindRole).toInt() != PARAM_BOOL)
        return;
    emit valueChanged(PARAM_BOOL, item->data(valueColumn, NameRole).toString(),
                      item->checkState(valueColumn) == Qt::Checked);
}

void XYZ_ParamTree::test(XYZ_ParamTree::PARAM_TYPE paramType, QString paramName, QVariant value)
{
    qDebug() << "Value Changed: " << int(paramType) << paramName << value;
}
