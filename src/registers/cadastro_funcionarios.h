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

/// The employees window: the register of attendants and doctors. Every page change by the user
/// starts a new record.
class TCAD_FUNCIONARIOS : public RecordWindow {
    Q_OBJECT
public:
    TCAD_FUNCIONARIOS();

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    Label* Label1;
    Label* Label3;
    Label* Label4;
    DBNavigator* DBNavigator1;
    BitBtn* BitBtn3;
    BitBtn* BitBtn4;
    BitBtn* BitBtn2;
    BitBtn* BitBtn1;
    DBEdit* DBEdit1;
    DBEdit* DBEdit2;
    DBEdit* DBEdit3;
    BitBtn* BitBtn6;
    QWidget* TabSheet2;
    Label* Label5;
    DBGrid* DBGrid1;
    QLineEdit* Edit1;
    BitBtn* BitBtn5;
    QGroupBox* GroupBox1;
    QRadioButton* rbinicio;
    QRadioButton* rbqualquer;
    QRadioButton* rbfim;
    IBDataSet* IBDataSet1;
    DataSource* DataSource1;

    void PageControl1Change();
    void BitBtn6Click();
    void BitBtn1Click();
    void BitBtn4Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void DBGrid1TitleClick(const QString& fieldName);
};

/// The program-wide window, set while the window set exists.
extern TCAD_FUNCIONARIOS* CAD_FUNCIONARIOS;
