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
class PropertySet : public QObject
{
    Q_OBJECT

public:
    explicit PropertySet(QObject *parent = nullptr);
    ~PropertySet() override;

    // The element shown; only compared, never dereferenced here.
    Node *node() const { return currentNode; }

    // Sets the value of the property registered under the key, through the manager,
    // so that it leaves as valueChanged like a user's edit. An unknown key is ignored.
    void setValue(const QString &key, const QVariant &value);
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

private:
    QtVariantProperty *propertyOf(const QString &key) const;
};
