#pragma once

#include "forms/DataForm.h"

#include <QDate>

class DataSource;
class DBEdit;
class DBGrid;
class DBLookupComboBox;
class IBDataSet;
class Label;
class QCalendarWidget;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QTabWidget;

/// The appointment window: books appointments from a calendar date, a typed time and three
/// people picked by name from the registers, and lists the appointments between two dates.
class Thorario : public DataForm {
    Q_OBJECT
public:
    /// Builds the window with its record set open. The appointments' names are looked up in
    /// the employees, clients and exams record sets (any may be null: its names stay empty),
    /// which the name boxes and the grid's name cells also list.
    Thorario(IBDataSet* employees, IBDataSet* clients, IBDataSet* exams);

    /// The query text line the date-range clause goes into.
    static constexpr int ClauseLine = 3;
    /// A date literal the server reads as month/day/year: 'MM/dd/yyyy', built from the date
    /// itself so that the desktop's date format cannot shift the fields.
    static QString dateLiteral(const QDate& date);
    /// "WHERE DATA >= '<start>' AND DATA<= '<end>'"
    static QString dateRangeClause(const QDate& start, const QDate& end);

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    Label* Label1;
    Label* Label2;
    Label* Label3;
    Label* Label4;
    Label* Label5;
    Label* Label7;
    QCalendarWidget* MonthCalendar1;
    DBEdit* DBEdit1;
    DBEdit* DBEdit2;
    DBEdit* DBEdit3;
    DBEdit* DBEdit4;
    DBLookupComboBox* DBLookupComboBox1;
    DBEdit* DBEdit5;
    DBLookupComboBox* DBLookupComboBox2;
    DBEdit* DBEdit6;
    DBLookupComboBox* DBLookupComboBox3;
    BitBtn* BitBtn1;
    BitBtn* BitBtn2;
    BitBtn* BitBtn3;
    BitBtn* BitBtn4;
    BitBtn* BitBtn5;
    QCheckBox* CheckBox1;
    QWidget* TabSheet2;
    DBGrid* DBGrid1;
    QGroupBox* GroupBox1;
    Label* Label10;
    QDateEdit* dtini;
    QDateEdit* dtfim;
    BitBtn* BitBtn6;
    IBDataSet* IBDataSet1;
    DataSource* DataSource1;

    void MonthCalendar1Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();

protected:
    void FormCreate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRecordPage();
    void buildSearchPage();

    IBDataSet* m_employees;
    IBDataSet* m_clients;
    bool m_redispatching = false;
};

/// The program-wide window, set while the window set exists.
extern Thorario* horario;
