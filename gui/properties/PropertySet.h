#pragma once

#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class Node;
class QtProperty;
class QtTreePropertyBrowser;
class QtVariantProperty;
class VariantManager;

// One property panel: a browser, the manager whose properties it shows, and the key
// text of every property registered with it. Whoever creates the panel sets browser
// and manager; whoever fills it sets the element shown. The panel reports nothing
// itself: edits leave through the manager's valueChanged and through the editor
// factory attached for it, and their receivers name a property by its key.
//
// Values the program writes (a filling, a live refresh through setValue) leave
// through valueChanged too, since the browser and open editors follow that signal;
// while such a write runs, writingValues() is true, and the edit handling ignores
// what it hears then: a device's refresh never renames, sends or marks a change.
class PropertySet : public QObject
{
    Q_OBJECT

public:
    // Marks the panel as written by the program for its lifetime; nests.
    class ValueWriteScope
    {
    public:
        explicit ValueWriteScope(PropertySet &set)
            : m_set(set)
        {
            ++m_set.valueWrites;
        }
        ~ValueWriteScope() { --m_set.valueWrites; }
        ValueWriteScope(const ValueWriteScope &) = delete;
        ValueWriteScope &operator=(const ValueWriteScope &) = delete;

    private:
        PropertySet &m_set;
    };

    explicit PropertySet(QObject *parent = nullptr);
    ~PropertySet() override;

    // The element shown; only compared, never dereferenced here.
    Node *node() const { return currentNode; }

    // Sets the value of the property registered under the key, through the manager,
    // as a program write (see writingValues). An unknown key is ignored.
    void setValue(const QString &key, const QVariant &value);
    // True while the program writes values into the panel; a valueChanged heard then
    // is no user's edit.
    bool writingValues() const { return valueWrites > 0; }
    // Colours the first browser row of the property registered under the key; an
    // unknown key or a property without a row is ignored.
    void setBackgroundColor(const QString &key, const QColor &color);
    // Deletes every property of the manager (their rows and editors go with them) and
    // forgets every key; browser, manager and element stay.
    void clear();
    // A new top-level row named by its key, holding the value, folded. The value and
    // the read-only flag are set before the key is recorded, so the valueChanged of
    // the initial value reaches receivers that do not know the property yet. Null
    // for a type the manager does not support.
    QtVariantProperty *addProperty(const QString &key, int type, const QVariant &value, bool readOnly);

    QtTreePropertyBrowser *browser = nullptr; // not owned
    VariantManager *manager = nullptr;        // not owned
    QMap<QtProperty *, QString> propertyKeys;
    Node *currentNode = nullptr;              // not owned

    // The property registered under the key, null when there is none.
    QtVariantProperty *propertyOf(const QString &key) const;

private:
    int valueWrites = 0;
};
