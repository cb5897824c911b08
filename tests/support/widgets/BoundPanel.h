#pragma once

#include "gui/platform/propertybrowser/QtPropertyBrowser.h"
#include "gui/properties/PropertySet.h"
#include "gui/properties/VariantManager.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTreeWidgetItem>

// A property panel put together as the main window puts its docked one together: a
// browser and a manager of its own, bound to no element until a test binds it.
struct BoundPanel
{
    BoundPanel()
    {
        set.browser = &browser;
        set.manager = &manager;
        browser.resize(360, 600);
    }

    // The keyed rows in the order the browser shows them: top-level rows and their
    // sub-rows (a group's), leaving out rows without a key (a font's parts).
    QStringList keys() const
    {
        QStringList shown;
        for (QtBrowserItem *row : browser.topLevelItems()) {
            for (QtBrowserItem *each : QList<QtBrowserItem *>{row} + row->children()) {
                if (set.propertyKeys.contains(each->property()))
                    shown << set.propertyKeys.value(each->property());
            }
        }
        return shown;
    }

    QtVariantProperty *property(const QString &key) const { return set.propertyOf(key); }
    QVariant value(const QString &key) const { return manager.value(set.propertyOf(key)); }
    QTreeWidgetItem *row(const QString &key) const
    {
        return browser.treeItem(browser.items(set.propertyOf(key)).value(0));
    }

    // Opens the row's editor as a press on the row would.
    template <class Editor>
    Editor *openEditor(const QString &key)
    {
        browser.editItem(browser.items(set.propertyOf(key)).value(0));
        // Editors the view closed are deleted later; they must not be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return browser.findChild<Editor *>();
    }

    VariantManager manager;
    QtTreePropertyBrowser browser;
    PropertySet set;
};
