#pragma once

#include "forms/BitBtn.h"
#include "forms/Form.h"
#include "scheduling/WeekSchedule.h"

#include <QDate>
#include <QPointer>
#include <QTableView>
#include <functional>

class IBDatabase;
class IBDataSet;
class IBTransaction;
class Label;
class QCheckBox;
class QComboBox;
class QDateEdit;
class Thorario;
class WeekModel;

/// The week's grid: Enter (or a double click) acts on the current cell; Page Up and Page Down
/// go to the week before and after.
class WeekGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

    std::function<void()> onEnter;
    std::function<void(int weeks)> onWeek;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

/// A doctor's week ("AGENDA DA SEMANA"): the week's days as columns and the doctor's slots as
/// rows, each booked slot with its client and attendant, the free ones plain. Enter on a free
/// slot opens the appointment window on a new appointment at that date, time and doctor, with
/// the focus on the client's key; Enter on a booked one opens that appointment there. It reads
/// with a select of its own in the shared transaction and posts or commits nothing itself:
/// every booking goes through the appointment window.
class TAGENDA_SEMANA : public Form {
    Q_OBJECT
public:
    /// Reads through the connection and the shared transaction given; `employees` is the
    /// employees window's record set, which the doctor box lists; `appointments` the
    /// appointment window, which books.
    TAGENDA_SEMANA(IBDatabase* database, IBTransaction* transaction, IBDataSet* employees,
                   Thorario* appointments);
    ~TAGENDA_SEMANA() override;
    /// A window built before the connection was made (with none) is given it here.
    void setConnection(IBDatabase* database, IBTransaction* transaction);

    Label* Label1;        ///< "Médico"
    QComboBox* cbMedico;  ///< the doctors by name
    Label* Label2;        ///< "Semana de"
    QDateEdit* dtsemana;  ///< a day of the week shown; today at the first showing
    BitBtn* BitBtn1;      ///< "< Semana anterior"
    BitBtn* BitBtn2;      ///< "Hoje": the week of today
    BitBtn* BitBtn3;      ///< "Próxima semana >"
    Label* Label3;        ///< the doctor's working hours
    WeekGrid* Grid1;      ///< the week: days as columns, slots as rows
    BitBtn* BitBtn4;      ///< "Próximo horário livre": from the date shown
    QCheckBox* CheckBox1; ///< "de qualquer médico": the next free time of every doctor listed
    BitBtn* BitBtn5;      ///< "Atualizar": reads the week again
    BitBtn* BitBtn6;      ///< "Fechar": cancel mark, closes the window
    Label* Label4;        ///< what the last search found

    /// The week shown.
    const WeekSchedule& schedule() const noexcept { return m_schedule; }
    /// The doctor chosen; none while the box is empty.
    std::optional<int> doctor() const;
    /// The doctors listed, in the box's order.
    std::vector<int> doctors() const;
    /// The day and row time of the grid's current cell; invalid when there is none.
    QDate currentDay() const;
    QTime currentTime() const;
    /// Makes the cell of the day and time current, when the week shown has it.
    bool setCurrentCell(const QDate& day, const QTime& time);

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    /// Enter on the current cell: books a free one, opens a booked one.
    void Grid1Enter();

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// Lists the doctors of the employees' record set by name, keeping the one chosen.
    void fillDoctors();
    /// Reads the week of the date shown for the doctor chosen, keeping the current cell.
    void reload();
    /// The doctor box and the week read again, as at every showing.
    void refresh();
    void moveWeeks(int weeks);
    /// Opens the appointment window on a new appointment at the day, time and doctor.
    void book(const QDate& day, const QTime& time, int doctor);
    /// Opens the appointment window on the stored appointment.
    void open(const WeekBooking& booking);
    QString doctorNamed(int id) const;

    IBDatabase* m_database;
    IBTransaction* m_transaction;
    QPointer<IBDataSet> m_employees;
    QPointer<Thorario> m_appointments;
    WeekSchedule m_schedule;
    WeekModel* m_model;
    bool m_filling = false;
};

/// The program-wide window, set while the window set exists.
extern TAGENDA_SEMANA* AGENDA_SEMANA;
