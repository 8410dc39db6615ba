#pragma once

#include "RecordWindow.h"

class DBEdit;
class DBGrid;
class DBNavigator;
class Label;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

/// The exams window: the register of exams the clinic offers.
class TCAD_EXAMES : public RecordWindow {
    Q_OBJECT
public:
    TCAD_EXAMES();

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    Label* Label1;
    Label* Label2;
    Label* Label3;
    DBEdit* DBEdit1;
    DBEdit* DBEdit2;
    DBEdit* DBEdit3;
    DBNavigator* DBNavigator1;
    BitBtn* BitBtn1;
    BitBtn* BitBtn2;
    BitBtn* BitBtn3;
    BitBtn* BitBtn4;
    BitBtn* BitBtn6;
    QWidget* TabSheet2;
    Label* Label4;
    DBGrid* DBGrid1;
    BitBtn* BitBtn5;
    QLineEdit* Edit1;
    QGroupBox* GroupBox1;
    QRadioButton* rbinicio;
    QRadioButton* rbqualquer;
    QRadioButton* rbfim;
    IBDataSet* IBDataSet1;
    DataSource* DataSource1;

    void BitBtn6Click();
    void BitBtn1Click();
    void BitBtn4Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void DBGrid1TitleClick(const QString& fieldName);
};

/// The program-wide window, set while the window set exists.
extern TCAD_EXAMES* CAD_EXAMES;
