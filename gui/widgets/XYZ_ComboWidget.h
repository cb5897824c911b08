#pragma once

#include <QIcon>
#include <QModelIndex>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QAction;
class QLineEdit;
class QListView;
class QSortFilterProxyModel;
class QStandardItemModel;

// A searchable combo box: a line edit with a search button and, below it, a pop-up
// list of items that narrows while the user types. Choosing an item puts its text
// into the edit, remembers its value and reports itemSelected() when the value
// differs from the last chosen one. The list opens on a click into the edit, on Up or
// Down, or on the search button, and closes on a choice, on Escape, on the search
// button or on a mouse press anywhere outside the widget.
class XYZ_ComboWidget : public QWidget
{
    Q_OBJECT

public:
    // The parent must not be null: its moves and resizes place the list again.
    explicit XYZ_ComboWidget(QWidget *parent);
    ~XYZ_ComboWidget() override;

    void addItem(const QString &text, const QVariant &value);
    void clear();
    int findData(const QVariant &value) const;
    int currentIndex() const;
    // Makes the row current and remembers its value without reporting a choice.
    void setCurrentIndex(int row);
    QString currentText() const;
    QVariant currentData() const;
    QVariant itemData(int row) const;
    // The list stays a window of its own; once a popup parent deletes it, the
    // widget is a plain search field.
    void setPopupParent(QWidget *parent);

    static constexpr int InactiveRole = Qt::UserRole + 1;

signals:
    void popup();
    void itemSelected();

public slots:
    void textEdited(QString value);
    void ItemClicked(QModelIndex index);
    void selectionChanged(QModelIndex cur, QModelIndex pre);
    void search(bool);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void showPopup();

private:
    void openPopup();
    void hidePopupOnly();
    void positionPopup();
    void filterByTyping(const QString &text);
    bool ownsWidget(const QWidget *widget) const;
    void focusEdit();
    bool hasList() const { return !m_listGuard.isNull(); }

    QLineEdit *m_edit;
    QAction *m_searchAction;
    QListView *m_list;
    // After setPopupParent the list's new parent may delete it first. The guard is
    // untyped: it must be readable while the list is half destroyed.
    QPointer<QWidget> m_listGuard;
    QStandardItemModel *m_items;
    QSortFilterProxyModel *m_filter;
    QWidget *m_watchedParent;
    QVariant m_lastChosenValue;
    // The archive images are not embedded; icons that cannot be loaded stay empty.
    QIcon m_archiveIcon;
    QIcon m_archiveInactiveIcon;
    QIcon m_currentIcon;
    QIcon m_currentInactiveIcon;
};
