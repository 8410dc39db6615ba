#pragma once

#include "forms/DataForm.h"

#include <QRect>
#include <QString>
#include <array>
#include <functional>

class DBGrid;
struct FieldDef;
class Label;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

/// The design the clients, employees and exams windows share: a record page and a search page
/// over one record set, the five record buttons' steps, and the filter and ordering clauses
/// written into line 4 of the record set's query text.
class RecordWindow : public DataForm {
    Q_OBJECT
public:
    enum class FilterOption { None, Inicio, Qualquer, Fim };
    /// The one clause slot the window writes.
    static constexpr int ClauseLine = 4;

    /// The search text without its leading and trailing characters of code 32 or below.
    static QString trimmedSearchText(const QString& text);
    /// A string literal: enclosed in single quotes, each single quote inside doubled. This is
    /// the only way the search text reaches SQL; "%" and "_" stay pattern characters.
    static QString quoted(const QString& text);
    /// The filter clause for an option; empty for FilterOption::None.
    static QString filterClause(const QString& column, FilterOption option, const QString& text);
    static QString orderingClause(const QString& column);
    /// The filter clause as a desk means its search, the text trimmed first: a text column
    /// compared ignoring case and accents (InsensitiveSearch), the CPF by its eleven digits as
    /// printed (with or without its points and hyphen, or their first digits), a whole date or
    /// a price typed as shown by its value (a part of a date against the date as shown); any
    /// other column, or text that is none of these, as typed. Empty for FilterOption::None.
    static QString searchClause(const FieldDef& field, FilterOption option, const QString& text);
    /// The clients' key, searched as a CPF whatever the database's formats.
    static constexpr const char* CpfColumn = "CLIENTE.ID_CPF";

    /// The origin of the last clicked grid column; until the first click, the window's name
    /// column, so that a search works from the start.
    const QString& searchColumn() const noexcept { return m_searchColumn; }

    /// Names and places (layout pixels) of a window's search page. The page's controls are
    /// created in this order: label, grid, edit and button (or button and edit), group box with
    /// its three options; each takes the next tab order in its container.
    struct SearchPageLayout {
        QString labelName;
        QRect label;
        QRect grid;
        QRect edit;
        QString buttonName;
        QRect button;
        /// BUSCAR comes before Edit1 in form and tab order.
        bool buttonBeforeEdit = false;
        QRect groupBox;
        /// The options INICIO, QUALQUER and FIM: names and tops in the group box.
        std::array<QString, 3> optionNames;
        std::array<int, 3> optionTops;
    };
    /// The window's members that receive the search page's controls.
    struct SearchPage {
        QWidget*& sheet;
        Label*& label;
        DBGrid*& grid;
        QLineEdit*& edit;
        BitBtn*& button;
        QGroupBox*& groupBox;
        QRadioButton*& inicio;
        QRadioButton*& qualquer;
        QRadioButton*& fim;
    };

    /// The option of the first checked button; FilterOption::None when none is checked.
    static FilterOption checkedOption(const QRadioButton* inicio, const QRadioButton* qualquer,
                                      const QRadioButton* fim);

protected:
    RecordWindow(const QString& name, const QString& caption, QString nameColumn);

    /// The search page `TabSheet2` "BUSCAR/FILTRAR", its grid over the window's data source;
    /// each control created is stored in its member of `p`.
    void addSearchPage(QTabWidget* pages, const SearchPageLayout& layout, const SearchPage& p);

    /// Sends the grid's title clicks to a handler, through the error reporter.
    void connectTitleClick(DBGrid* grid, std::function<void(const QString&)> handler);

    void FormCreate() override;

    // The handlers' steps.
    void insertRecord();
    void postAndCommit();
    void editRecord();
    void cancelRecord();
    void deleteAndCommit();
    void search(const QString& text, FilterOption option);
    void orderBy(const QString& fieldName);

private:
    /// Replaces line 4 and opens again; a failed open leaves the record set closed.
    void reopenWith(const QString& clause, bool replaceLine);

    QString m_searchColumn;
    QString m_nameColumn;
    /// Below the grid, shown once a search by name found the database without the names'
    /// search indexes: it proposes the upgrade that makes them.
    Label* m_upgradeNotice = nullptr;
};
