#pragma once

#include "forms/DataForm.h"

#include "data/text/Value.h"

#include <QDate>
#include <QTime>
#include <memory>
#include <vector>

class DataSource;
class DBEdit;
class DBGrid;
class DBLookupComboBox;
class FbStatement;
class IBDatabase;
class IBDataSet;
class IBTransaction;
class Label;
class QCalendarWidget;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QTabWidget;
class QTimer;
class Savepoint;

/// The appointment window: books appointments from a calendar date, a typed time and three
/// people picked by name from the registers, and lists the appointments between two dates.
class Thorario : public DataForm {
    Q_OBJECT
public:
    /// Builds the window, with its record set open unless `opening` says later. The
    /// appointments' names are looked up in the employees, clients and exams record sets (any
    /// may be null: its names stay empty), which the name boxes and the grid's name cells also
    /// list.
    Thorario(IBDataSet* employees, IBDataSet* clients, IBDataSet* exams,
             Opening opening = Opening::AtCreation);
    ~Thorario() override;

    /// The query text line the date-range clause goes into.
    static constexpr int ClauseLine = 3;
    /// A date literal the server reads as month/day/year: 'MM/dd/yyyy', built from the date
    /// itself so that the desktop's date format cannot shift the fields.
    static QString dateLiteral(const QDate& date);
    /// "WHERE DATA >= '<start>' AND DATA<= '<end>'"
    static QString dateRangeClause(const QDate& start, const QDate& end);

    /// Another appointment booked at the same date and time as the one being saved.
    struct Clash {
        int id = 0;
        bool sameDoctor = false;
        bool sameClient = false;
        QDate day;
        QTime time;
        Value clientKey, clientName, doctorKey, doctorName;
    };
    /// The question GRAVAR asks when the doctor or the client already has an appointment at
    /// that date and time; empty when there is none.
    static QString bookingQuestion(const std::vector<Clash>& clashes);
    /// Locks the doctor's FUNCIONARIOS row in the transaction until it ends, waiting while
    /// another desk holds it: the desks book one doctor one at a time, so the second of two
    /// desks booking the same time sees the first one's booking. A key that names no employee
    /// locks nothing.
    static void lockDoctor(IBDatabase& database, IBTransaction& transaction, const Value& doctor);

    QTabWidget* PageControl1;            ///< the booking page and the list page
    QWidget* TabSheet1;                  ///< "AGENDAMENTO": the booking page
    Label* Label1;                       ///< "Número Registro"
    Label* Label2;                       ///< "Data"
    Label* Label3;                       ///< "Hora"
    Label* Label4;                       ///< "Atendente"
    Label* Label5;                       ///< "CPF"
    Label* Label7;                       ///< "Médico"
    QCalendarWidget* MonthCalendar1;     ///< the day booked; a click puts it in DATA
    DBEdit* DBEdit1;                     ///< ID, from the generator
    DBEdit* DBEdit2;                     ///< DATA, from the calendar
    DBEdit* DBEdit3;                     ///< HORA
    DBEdit* DBEdit4;                     ///< ID_ATENDENTE
    DBLookupComboBox* DBLookupComboBox1; ///< ATENDENTE: the attendant by name
    DBEdit* DBEdit5;                     ///< ID_CLIENTE (the client's CPF)
    DBLookupComboBox* DBLookupComboBox2; ///< CLIENTE: the client by name
    DBEdit* DBEdit6;                     ///< ID_MEDICO
    DBLookupComboBox* DBLookupComboBox3; ///< MEDICO: the doctor by name
    BitBtn* BitBtn1;                     ///< INSERIR: new appointment
    BitBtn* BitBtn2;                     ///< GRAVAR: post, start the next one, commit
    BitBtn* BitBtn3;                     ///< CANCELAR: cancel (Esc)
    BitBtn* BitBtn4;                     ///< EXCLUIR: delete and commit
    BitBtn* BitBtn5;                     ///< ALTERAR: edit
    QCheckBox* CheckBox1;                ///< "Retorno"
    Label* LabelProximo;                 ///< beside the client's name: its next appointment
    QWidget* TabSheet2;                  ///< "BUSCAR/FILTRAR": the list page
    DBGrid* DBGrid1;                     ///< the appointments between the two dates
    QGroupBox* GroupBox1;                ///< FILTRO
    Label* Label10;                      ///< "à"
    QDateEdit* dtini;                    ///< the first day listed
    QDateEdit* dtfim;                    ///< the last day listed
    BitBtn* BitBtn6;                     ///< BUSCAR: lists the appointments from dtini to dtfim
    IBDataSet* IBDataSet1;               ///< HORARIOS, with the names looked up
    DataSource* DataSource1;             ///< over IBDataSet1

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

protected:
    void setupRecordSet(const DatabaseOptions& options) override;

private:
    void buildRecordPage();
    void buildSearchPage();
    /// Before GRAVAR posts: locks the doctor's row (lockDoctor), then reads the other
    /// appointments of the same doctor or the same client at the pending appointment's date and
    /// time, as the shared transaction sees them.
    std::vector<Clash> lockDoctorAndFindClashes();
    /// True when the pending appointment may be posted: no clash, or "Sim" to the question.
    /// With no clash, the doctor's row stays locked from before the check until the commit.
    /// After "Não" the focus is on the date or time changed.
    bool bookAnyway();
    /// Ends the doctor's lock taken before the check: undone when nothing was posted.
    void letGoOfDoctor(bool posted) noexcept;
    /// Once a client key is typed or picked: that client's next appointment beside the name.
    void showNextAppointment();
    void clearNextAppointment();

    IBDataSet* m_employees;
    IBDataSet* m_clients;
    IBDataSet* m_exams;
    bool m_redispatching = false;
    /// The calendar's selected day drawn muted while its days do not have the focus, so that a
    /// desk sees when the arrow keys move it.
    void showCalendarFocus(bool focused);
    /// The doctor's lock and the other appointments at the same date and time, prepared at the
    /// first GRAVAR.
    std::unique_ptr<FbStatement> m_clashQuery;
    /// Reads the next appointment of the client key written, once no call is out.
    QTimer* m_nextAppointment = nullptr;
    QString m_changedWhen; ///< DATA or HORA, whichever the pending appointment changed last
    /// The savepoint under the doctor's row lock of the post under way.
    std::unique_ptr<Savepoint> m_doctorLock;
};

/// The program-wide window, set while the window set exists.
extern Thorario* horario;
