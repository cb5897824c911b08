#pragma once

#include "gui/platform/propertybrowser/QtPropertyBrowser.h"

#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

// A browser showing one manager's properties, as a panel shows them, and the steps
// tests take on it. The factory for its editors is the test's to attach.
template <class Manager>
struct PropertyPanel
{
    explicit PropertyPanel(int height) { browser.resize(360, height); }

    QtVariantProperty *add(int type, const QString &name, const QVariant &value = QVariant())
    {
        QtVariantProperty *property = manager.addProperty(type, name);
        if (value.isValid())
            property->setValue(value);
        browser.addProperty(property);
        return property;
    }

    QTreeWidget *tree() const { return browser.findChild<QTreeWidget *>(); }
    QTreeWidgetItem *row(QtProperty *property) const { return browser.treeItem(browser.items(property).value(0)); }

    bool show()
    {
        browser.show();
        return QTest::qWaitForWindowExposed(&browser);
    }

    template <class Editor>
    Editor *openEditor(QtProperty *property)
    {
        browser.editItem(browser.items(property).value(0));
        // Editors the view closed are deleted later; they must not be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return browser.findChild<Editor *>();
    }

    Manager manager;
    QtTreePropertyBrowser browser;
};
