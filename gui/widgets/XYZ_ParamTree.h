// gui/widgets: the station's widget set (the XYZ_ widgets, the parameter tree with its
// editors, the message panel and its spinner, the fault label), its icons and colours.
#pragma once

#include <QTreeWidget>
#include <QVariant>

class EditorDelegate;

// A generic parameter editor: a two-column tree, "Property" and "Values", whose rows
// are named parameters of seven kinds, edited in place by an editor suited to the
// kind. Every change is reported by valueChanged with the kind, the name and the new
// value; colour and font dialogs go through Prompt.
class XYZ_ParamTree : public QTreeWidget
{
    Q_OBJECT

public:
    enum PARAM_TYPE : int {
        PARAM_TEXT = 0,
        PARAM_INT = 1,
        PARAM_COLOR = 2,
        PARAM_FONT = 3,
        PARAM_BOOL = 4,
        PARAM_LIST = 5,
        PARAM_BUTTON = 6,
    };

    // Column 1 data of a row: its kind, its name (rows are looked up by it) and the
    // value as given to setParam.
    static constexpr int KindRole = Qt::UserRole;
    static constexpr int NameRole = Qt::UserRole + 1;
    static constexpr int ValueRole = Qt::UserRole + 2;

    explicit XYZ_ParamTree(QWidget *parent = nullptr);
    ~XYZ_ParamTree() override;

    // Creates or updates the row of that name under parent (anywhere when parent is
    // null); null for an empty name.
    QTreeWidgetItem *setParam(PARAM_TYPE type, const QString &name, const QVariant &value,
                              QTreeWidgetItem *parent = nullptr, bool readOnly = false);
    // The first row of that name in tree order (depth first, from the top).
    QTreeWidgetItem *findParam(const QString &name) const;
    QTreeWidgetItem *findParam(const QString &name, QTreeWidgetItem *parent) const;
    // A text registered again moves to the end of the parameter's choices.
    void addChoices(const QString &name, QStringList list);
    int choiceIndex(const QString &name, const QString &text) const;

signals:
    void valueChanged(XYZ_ParamTree::PARAM_TYPE paramType, QString paramName, QVariant value);
    // Emitted after any dialog of the button, also a cancelled one.
    void btnClicked(QString &paramName);

protected:
    // Moving to another row closes an open editor without the delegate's signal; the
    // edit it commits is reported all the same.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private slots:
    void dlgBtnClick();
    void clsEditor();
    void itemChanged(QTreeWidgetItem *item, int column);
    void test(XYZ_ParamTree::PARAM_TYPE paramType, QString paramName, QVariant value);

private:
    void reportClosedEditor(QTreeWidgetItem *item);

    EditorDelegate *m_delegate;
};

Q_DECLARE_METATYPE(XYZ_ParamTree::PARAM_TYPE)
