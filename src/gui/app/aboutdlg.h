#pragma once

#include <QDialog>

// The About box: the program icon, "Quillery 1.0 (Build 971016)" and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
