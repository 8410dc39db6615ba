#pragma once

#include "app/BitBtn.h"
#include "app/Form.h"

#include <QString>

class DataSource;
class DBGrid;
class IBDataSet;
class QTabWidget;

/// The design the clients, employees and exams windows share: a record page and a search page
/// over one record set, the five record buttons' steps, and the filter and ordering clauses
/// written into line 4 of the record set's query text.
class RecordWindow : public Form {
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

    /// The origin of the last clicked grid column; until the first click, the window's name
    /// column, so that a search works from the start.
    const QString& searchColumn() const noexcept { return m_searchColumn; }

protected:
    RecordWindow(const QString& name, const QString& caption, const QString& nameColumn);

    /// Creates the record set `IBDataSet1` over the shared connection and its data source.
    void createRecordSet(const QString& dataSourceName);
    /// A record button: bold caption, picture, and for bkCancel/bkNo the mark and result.
    BitBtn* recordButton(QWidget* page, const QString& name, const QString& caption,
                         TBitBtnKind kind, const QString& themePicture);

    void FormCreate() override;

    // The handlers' steps.
    void insertRecord();
    void postAndCommit();
    void editRecord();
    void cancelRecord();
    void deleteAndCommit();
    void search(const QString& text, FilterOption option);
    void orderBy(const QString& fieldName);

    IBDataSet* m_dataSet = nullptr;
    DataSource* m_dataSource = nullptr;

private:
    /// Replaces line 4 and opens again; a failed open leaves the record set closed.
    void reopenWith(const QString& clause, bool replaceLine);

    QString m_searchColumn;
};
