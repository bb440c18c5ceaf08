#pragma once

#include <QDialog>

// The About box (dialog 100): "RVX Info".
class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
};
