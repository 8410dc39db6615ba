#include "RecordWindow.h"

#include "controls/DBGrid.h"
#include "controls/ErrorReporter.h"
#include "controls/SingleLineValidator.h"
#include "data/clinic/DataModule.h"
#include "data/rows/DataSource.h"
#include "data/text/Errors.h"
#include "data/rows/Field.h"
#include "data/text/FieldText.h"
#include "data/rows/IBDataSet.h"
#include "data/sql/InsensitiveSearch.h"
#include "data/text/RegionalSettings.h"
#include "forms/GroupBox.h"
#include "forms/Label.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <algorithm>

namespace {

/// Arrow keys among the filter options move the focus and, while none is chosen yet, choose
/// the option they reach; Qt's own moves the choice only once there is one, so BUSCAR would
/// otherwise list every row with the option the desk thought it chose.
class ArrowChoosesOption : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            m_arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left ||
                      key == Qt::Key_Right;
        } else if (event->type() == QEvent::FocusIn && m_arrow) {
            m_arrow = false;
            auto* option = qobject_cast<QRadioButton*>(watched);
            if (option && option->parentWidget() && noneChosen(option->parentWidget()))
                option->setChecked(true);
        } else if (event->type() == QEvent::KeyRelease) {
            m_arrow = false;
        }
        return false;
    }

private:
    static bool noneChosen(const QWidget* group) {
        const auto options = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        return std::none_of(options.begin(), options.end(),
                            [](const QRadioButton* o) { return o->isChecked(); });
    }

    bool m_arrow = false;
};

} // namespace

namespace {

/// The CPF's eleven digits as printed, leading zeros included.
QString cpfDigits(const QString& column) {
    return QStringLiteral("LPAD(CAST(%1 AS VARCHAR(20)), 11, '0')").arg(column);
}

/// A date as the screen shows it, day/month/four-digit year.
QString dateShown(const QString& column) {
    const auto part = [&](const char* what, int width) {
        return QStringLiteral("LPAD(CAST(EXTRACT(%1 FROM %2) AS VARCHAR(4)), %3, '0')")
            .arg(QLatin1String(what), column)
            .arg(width);
    };
    return part("DAY", 2) + QStringLiteral(" || '/' || ") + part("MONTH", 2) +
           QStringLiteral(" || '/' || ") + part("YEAR", 4);
}

/// The clause of a CPF typed with or without its points and hyphen; empty when the text holds
/// anything else. A start of up to eleven digits is a range of the key, found from its index.
QString cpfClause(const QString& column, RecordWindow::FilterOption option, const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() < 0x80)
            digits += c;
        else if (c != u'.' && c != u'-' && c != u' ')
            return {};
    }
    if (digits.isEmpty())
        return {};
    if (option == RecordWindow::FilterOption::Inicio && digits.size() <= 11) {
        std::int64_t scale = 1;
        for (qsizetype i = digits.size(); i < 11; ++i)
            scale *= 10;
        const std::int64_t first = digits.toLongLong() * scale;
        return QStringLiteral("Where %1 BETWEEN %2 AND %3")
            .arg(column)
            .arg(first)
            .arg(first + scale - 1);
    }
    return RecordWindow::filterClause(cpfDigits(column), option, digits);
}

/// The clause of a whole date typed as shown (15/03/1975, 15/03/75): that day; empty otherwise.
QString dateClause(const FieldDef& field, const QString& text) {
    static const QRegularExpression whole(
        QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{2}|\\d{4})$"));
    const QRegularExpressionMatch m = whole.match(text);
    if (!m.hasMatch())
        return {};
    const QString typed = m.captured(1) + u'/' + m.captured(2) + u'/' + m.captured(3);
    const QDate day = FieldText::parseDate(typed, field.yearWindow);
    if (!day.isValid())
        return {};
    return QStringLiteral("Where %1 = CAST('%2' AS DATE)")
        .arg(field.origin, day.toString(QStringLiteral("yyyy-MM-dd")));
}

/// The clause of a price typed as shown (35,50; 1.250,00): the rows within half a cent of it,
/// and those whose price starts, holds or ends (by the option) with the digits as typed, as the
/// list shows prices; empty when the text is no number.
QString priceClause(const FieldDef& field, RecordWindow::FilterOption option, const QString& text) {
    QString number = text;
    const bool comma = RegionalSettings::current().decimalSeparator() == u',';
    if (comma) {
        static const QRegularExpression grouped(
            QStringLiteral("^[+-]?\\d{1,3}(\\.\\d{3})+(,\\d*)?$"));
        if (grouped.match(number).hasMatch())
            number.remove(u'.');
    }
    Value v;
    try {
        v = FieldText::fromText(field, number);
    } catch (const AppError&) {
        return {};
    }
    const double* price = std::get_if<double>(&v);
    if (!price)
        return {};
    // The server writes a price as text with a point and sixteen digits (35.50000000000000).
    if (comma)
        number.replace(u',', u'.');
    QString like = RecordWindow::filterClause(field.origin, option, number);
    like.remove(0, like.indexOf(field.origin));
    if (like.endsWith(u')'))
        like.chop(1);
    return QStringLiteral("Where (%1 BETWEEN %2 AND %3 OR %4)")
        .arg(field.origin, QString::number(*price - 0.005, 'f', 4),
             QString::number(*price + 0.005, 'f', 4), like);
}

} // namespace

RecordWindow::RecordWindow(const QString& name, const QString& caption, QString nameColumn)
    : DataForm(name, caption), m_searchColumn(nameColumn), m_nameColumn(std::move(nameColumn)) {}

// Unlike QString::trimmed(), this keeps a no-break space (code 160) at the ends. Text made only of
// codes up to 32 moves first up to last, so the second loop does not run and the result is empty.
QString RecordWindow::trimmedSearchText(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

QString RecordWindow::quoted(const QString& text) {
    QString doubled = text;
    // Doubling comes before the enclosing quotes are added, as those must stay single: d'água
    // becomes 'd''água'.
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

QString RecordWindow::filterClause(const QString& column, FilterOption option,
                                   const QString& text) {
    // For column NOME and text ANA the cases give NOME LIKE 'ANA%', (NOME LIKE '%ANA%') and (NOME
    // LIKE '%ANA'). Empty text leaves only the wildcards, which match every value except NULL. The
    // column goes in unquoted, so it must be a valid SQL name and not typed text.
    switch (option) {
    case FilterOption::Inicio:
        return QStringLiteral("Where ") + column + QStringLiteral(" LIKE ") + quoted(text + u'%');
    case FilterOption::Qualquer:
        return QStringLiteral("Where (") + column + QStringLiteral(" LIKE ") +
               quoted(u'%' + text + u'%') + u')';
    case FilterOption::Fim:
        return QStringLiteral("Where (") + column + QStringLiteral(" LIKE ") + quoted(u'%' + text) +
               u')';
    case FilterOption::None: break;
    }
    return {};
}

QString RecordWindow::orderingClause(const QString& column) {
    return QStringLiteral("Order by ") + column;
}

QString RecordWindow::searchClause(const FieldDef& field, FilterOption option,
                                   const QString& typed) {
    if (option == FilterOption::None)
        return {};
    const QString text = trimmedSearchText(typed);
    QString clause;
    switch (field.kind) {
    case FieldKind::String:
        return filterClause(InsensitiveSearch::expression(field.origin), option, text);
    case FieldKind::Integer:
    case FieldKind::LargeInt:
        if (field.origin == QLatin1String(CpfColumn))
            clause = cpfClause(field.origin, option, text);
        break;
    case FieldKind::Date:
        clause = dateClause(field, text);
        if (clause.isEmpty() && !text.isEmpty())
            clause = filterClause(dateShown(field.origin), option, text);
        break;
    case FieldKind::Float: clause = priceClause(field, option, text); break;
    case FieldKind::Time:
    case FieldKind::Lookup: break;
    }
    return clause.isEmpty() ? filterClause(field.origin, option, text) : clause;
}

void RecordWindow::addSearchPage(QTabWidget* pages, const SearchPageLayout& layout,
                                 const SearchPage& p) {
    const auto placeRect = [this](QWidget* control, const QRect& r) {
        place(control, r.x(), r.y(), r.width(), r.height());
    };
    p.sheet = addPage(pages, QStringLiteral("TabSheet2"), QStringLiteral("BUSCAR/FILTRAR"));
    p.label = new Label(p.sheet, layout.labelName, QStringLiteral("Buscar por:"));
    placeRect(p.label, layout.label);
    int tab = 0;
    p.grid = new DBGrid(p.sheet, QStringLiteral("DBGrid1"));
    // The window is built hidden at start: its list reads its first rows when it is first shown.
    p.grid->setFirstBlockAtFirstShow(true);
    p.grid->setDataSource(m_dataSource);
    placeRect(p.grid, layout.grid);
    setTabOrder(p.grid, tab++);
    const auto addEdit = [&] {
        p.edit = new QLineEdit(p.sheet);
        p.edit->setObjectName(QStringLiteral("Edit1"));
        // A pasted line break or NUL would otherwise reach the statement text.
        SingleLineValidator::install(p.edit);
        placeRect(p.edit, layout.edit);
        setTabOrder(p.edit, tab++);
    };
    const auto addButton = [&] {
        p.button = new BitBtn(p.sheet, layout.buttonName, QStringLiteral("BUSCAR"));
        placeRect(p.button, layout.button);
        setTabOrder(p.button, tab++);
    };
    if (layout.buttonBeforeEdit) {
        addButton();
        addEdit();
    } else {
        addEdit();
        addButton();
    }
    p.grid->setEscapeFocus(p.edit);
    p.groupBox = new GroupBox(QStringLiteral("FILTRO"), p.sheet);
    p.groupBox->setObjectName(QStringLiteral("GroupBox1"));
    placeRect(p.groupBox, layout.groupBox);
    setTabOrder(p.groupBox, tab++);
    const QString captions[] = {QStringLiteral("INICIO"), QStringLiteral("QUALQUER"),
                                QStringLiteral("FIM")};
    QRadioButton* options[3];
    for (int i = 0; i < 3; ++i) {
        options[i] = new QRadioButton(captions[i], p.groupBox);
        options[i]->setObjectName(layout.optionNames[i]);
        place(options[i], 8, layout.optionTops[i], 113, 17);
        setTabOrder(options[i], i);
    }
    auto* arrows = new ArrowChoosesOption(p.groupBox);
    for (QRadioButton* option : options)
        option->installEventFilter(arrows);
    p.inicio = options[0];
    p.qualquer = options[1];
    p.fim = options[2];
    m_upgradeNotice = new Label(
        p.sheet, QStringLiteral("LabelIndiceBusca"),
        QStringLiteral("Busca por nome sem o índice próprio (mais lenta): peça para executar "
                       "\"agenda-admin upgrade\" neste banco."));
    placeRect(m_upgradeNotice,
              QRect(layout.grid.left(), layout.grid.bottom() + 5, layout.grid.width(), 13));
    m_upgradeNotice->hide();
}

RecordWindow::FilterOption RecordWindow::checkedOption(const QRadioButton* inicio,
                                                       const QRadioButton* qualquer,
                                                       const QRadioButton* fim) {
    return inicio->isChecked()     ? FilterOption::Inicio
           : qualquer->isChecked() ? FilterOption::Qualquer
           : fim->isChecked()      ? FilterOption::Fim
                                   : FilterOption::None;
}

void RecordWindow::connectTitleClick(DBGrid* grid, std::function<void(const QString&)> handler) {
    // The window is the connection's context, so the handler is dropped when either the window or
    // the grid is destroyed.
    connect(grid, &DBGrid::titleClick, this, [handler = std::move(handler)](const QString& name) {
        ErrorReporter::runAction([&] { handler(name); });
    });
}

// A created window thus starts on a new record that is not yet posted.
void RecordWindow::FormCreate() { insertRecord(); }

void RecordWindow::insertRecord() { m_dataSet->Insert(); }

void RecordWindow::postAndCommit() {
    // Both steps travel as one function, with the post first: if it throws, the commit is not
    // reached. The retaining commit makes the change permanent but keeps the transaction open for
    // the record sets working in it.
    saveRecord([this] {
        m_dataSet->Post();
        DataModule1->IBTransaction1.CommitRetaining();
    });
}

void RecordWindow::editRecord() { m_dataSet->Edit(); }

void RecordWindow::cancelRecord() { m_dataSet->Cancel(); }

void RecordWindow::deleteAndCommit() {
    // One key must never delete a record (the E of a name typed while a button has the
    // focus presses "&EXCLUIR"): the record set's question comes first. Cancel leaves the
    // record and the window as they were. A closed or empty list gives its own error.
    if (!deleteConfirmed())
        return;
    withOwnCommit([this] { m_dataSet->Delete(); });
    // A rollback here would bring the row back and undo every uncommitted post of every window.
    DataModule1->IBTransaction1.CommitRetaining();
}

void RecordWindow::search(const QString& text, FilterOption option) {
    const Field* field = nullptr;
    for (const Field* f : m_dataSet->fields())
        if (!f->isLookup() && f->Origin() == m_searchColumn)
            field = f;
    const QString clause = field ? searchClause(field->def(), option, text)
                                 : filterClause(m_searchColumn, option, trimmedSearchText(text));
    if (m_upgradeNotice && m_searchColumn == m_nameColumn && option != FilterOption::None)
        m_upgradeNotice->setVisible(!DataModule1->options().nameSearchIndexes);
    reopenWith(clause, option != FilterOption::None);
}

void RecordWindow::orderBy(const QString& fieldName) {
    // An unknown name (the closed grid's untitled column) fails here, before anything changes.
    m_searchColumn = m_dataSet->FieldByName(fieldName)->Origin();
    // The search column has already changed here, so it stays changed even if reopening fails.
    reopenWith(orderingClause(m_searchColumn), true);
}

void RecordWindow::reopenWith(const QString& clause, bool replaceLine) {
    m_dataSet->Close();
    // The line is replaced between closing and opening, so the new text takes effect with the
    // Open() below.
    if (replaceLine)
        m_dataSet->setSelectLine(ClauseLine, clause);
    m_dataSet->Open();
}
