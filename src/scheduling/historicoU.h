#pragma once

#include "forms/BitBtn.h"
#include "forms/Form.h"
#include "scheduling/ClientHistory.h"

#include <functional>

class IBDatabase;
class IBTransaction;
class Label;
class QTableWidget;

/// A client's history: the appointments newest first (date, time, doctor, attendant, plan),
/// with the counts of past and future ones, printed or written as PDF as the day's schedule
/// is. Opened from the clients window for its current client; it reads with a select of its
/// own in the shared transaction and posts or commits nothing.
class THISTORICO_CLIENTE : public Form {
    Q_OBJECT
public:
    THISTORICO_CLIENTE(IBDatabase* database, IBTransaction* transaction);
    ~THISTORICO_CLIENTE() override;

    Label* Label1;       ///< the client: name, CPF and health plan
    Label* Label2;       ///< the counts of past and future appointments
    QTableWidget* Grid1; ///< the appointments, read-only
    BitBtn* BitBtn1;     ///< "Imprimir...": print preview
    BitBtn* BitBtn2;     ///< "PDF...": writes a PDF file
    BitBtn* BitBtn3;     ///< "Fechar": cancel mark, closes the window
    Label* Label3;       ///< the file last written

    /// Reads the history of the client with the CPF, then shows the window modally.
    void showFor(std::int64_t cpf);
    /// Reads the history of the client with the CPF into the window.
    void load(std::int64_t cpf);
    const ClientHistory& history() const noexcept { return m_history; }

    /// Asks for the file to write: the parent window, the caption, the file offered first and
    /// the name filter; returns the file chosen, or an empty text when the user cancels.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption,
                                              const QString& offered, const QString& filter)>;
    /// Replaces the save dialog (tests answer it); an empty chooser puts the dialog back.
    static FileChooser setFileChooser(FileChooser chooser);

    void BitBtn1Click();
    void BitBtn2Click();

private:
    IBDatabase* m_database;
    IBTransaction* m_transaction;
    ClientHistory m_history;
};

/// The program-wide window, made the first time a client's history is shown; null before.
extern THISTORICO_CLIENTE* HISTORICO_CLIENTE;
