#pragma once

#include "forms/BitBtn.h"
#include "forms/Form.h"
#include "scheduling/DaySchedule.h"

#include <QDate>
#include <QPointer>
#include <functional>

class IBDatabase;
class IBDataSet;
class IBTransaction;
class Label;
class QComboBox;
class QDateEdit;
class QTableView;
class DayScheduleModel;

/// The day's schedule: the appointments of one day, of one doctor or of all, sorted by doctor
/// and time, read-only, printed, written as PDF or CSV. It reads with a select of its own in
/// the shared transaction and posts or commits nothing.
class TAGENDA_DIA : public Form {
    Q_OBJECT
public:
    /// Reads through the connection and the shared transaction given; `employees` is the
    /// employees window's record set, which the doctor box lists.
    TAGENDA_DIA(IBDatabase* database, IBTransaction* transaction, IBDataSet* employees);
    ~TAGENDA_DIA() override;
    /// A window built before the connection was made (with none) is given it here, once the
    /// employees' record set is open: the doctor box then lists its doctors.
    void setConnection(IBDatabase* database, IBTransaction* transaction);

    Label* Label1;       ///< "Data"
    QDateEdit* dtdia;    ///< the day shown; today at the first showing
    BitBtn* BitBtn1;     ///< "< Anterior": the day before
    BitBtn* BitBtn2;     ///< "Próximo >": the day after
    Label* Label2;       ///< "Médico"
    QComboBox* cbMedico; ///< "Todos os médicos", then the doctors and the day's doctors by name
    QTableView* Grid1;   ///< the day's appointments, read-only
    BitBtn* BitBtn3;     ///< "Imprimir...": print preview
    BitBtn* BitBtn4;     ///< "PDF...": writes a PDF file
    BitBtn* BitBtn5;     ///< "CSV...": writes a CSV file
    BitBtn* BitBtn6;     ///< "Atualizar": reads the day again
    BitBtn* BitBtn7;     ///< "Fechar": cancel mark, closes the window
    Label* Label3;       ///< the file last written
    Label* Label4;       ///< over the grid: what an empty day says

    /// The appointments shown.
    const DaySchedule& schedule() const noexcept { return m_schedule; }
    /// The doctor chosen; none for "Todos os médicos".
    std::optional<int> doctor() const;
    /// The name in the doctor box.
    QString doctorName() const;
    /// The file name the PDF and CSV dialogs offer first: the documents folder (or the folder
    /// last chosen in this run) and a name after the day.
    QString suggestedFile(const QString& suffix) const;

    /// Asks for the file to write: the parent window, the caption, the file offered first and
    /// the name filter; returns the file chosen, or an empty text when the user cancels.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption,
                                              const QString& offered, const QString& filter)>;
    /// Replaces the save dialog (tests answer it); an empty chooser puts the dialog back.
    /// Returns the previous one.
    static FileChooser setFileChooser(FileChooser chooser);

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// The doctor box's names as the window is built, before the day's own doctors are read.
    void listDoctors();
    /// Lists the employees' names in the doctor box, keeping the one chosen: the doctors, and
    /// whoever is the doctor of an appointment of the day shown, whose ids are `dayDoctors`
    /// when known already (sorted, each once) and are read otherwise.
    void fillDoctors(const std::vector<int>* dayDoctors = nullptr);
    /// The doctor box and the day's appointments read again, as at every showing.
    void refresh();
    /// Reads the day's appointments for the date and doctor chosen.
    void reload();
    /// Asks for a file to write, starting at suggestedFile(); empty when the user cancels.
    QString askFile(const QString& caption, const QString& suffix, const QString& filter);

    IBDatabase* m_database;
    IBTransaction* m_transaction;
    QPointer<IBDataSet> m_employees;
    DaySchedule m_schedule;
    DayScheduleModel* m_model;
    QString m_lastFolder;
    bool m_filling = false;
};

/// The program-wide window, set while the window set exists.
extern TAGENDA_DIA* AGENDA_DIA;
