#pragma once

#include <QComboBox>

// The editor of ComboboxDelegate: a combo box that tells when its list closes.
class RSComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit RSComboBox(QWidget *parent = nullptr);

    void hidePopup() override;

signals:
    void popupHidden();
};
