/*
 * Four tool buttons move the current row of the data source's record set. A click runs its move in
 * BtnClick under the error reporter, and the record set's signals bring updateButtons back, so the
 * buttons also follow moves made elsewhere. Clicks and refreshes ask the source for its record set
 * anew, while the signals stay with the one found by setDataSource.
 */
#include "DBNavigator.h"

#include "DBGrid.h"
#include "ErrorReporter.h"
#include "IconCache.h"
#include "data/rows/DataSource.h"
#include "data/rows/IBDataSet.h"

#include <QStyle>
#include <QToolButton>

DBNavigator::DBNavigator(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    // The loop index doubles as the Button value, so both arrays must keep the enum's order.
    const QStyle::StandardPixmap icons[4] = {
        QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
        QStyle::SP_MediaSkipForward};
    const char* names[4] = {"First", "Prior", "Next", "Last"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setToolTip(QString::fromLatin1(names[i]));
        b->setIcon(IconCache::standard(style(), icons[i]));
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(i == nbPrior || i == nbNext);
        connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(static_cast<Button>(i)); });
        m_buttons[i] = b;
    }
    updateButtons();
}

void DBNavigator::setDataSource(DataSource* source) {
    // Without this, a former record set would go on refreshing the buttons, and setting the same
    // source twice would connect it twice.
    if (m_connected)
        disconnect(m_connected, nullptr, this, nullptr);
    m_source = source;
    m_connected = dataSet();
    if (IBDataSet* ds = m_connected) {
        // Bof and Eof are set before the record set tells of a move.
        connect(ds, &IBDataSet::activeChanged, this, &DBNavigator::updateButtons);
        connect(ds, &IBDataSet::stateChanged, this, &DBNavigator::updateButtons);
        connect(ds, &IBDataSet::currentRowChanged, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

IBDataSet* DBNavigator::dataSet() const { return m_source ? m_source->DataSet() : nullptr; }

void DBNavigator::BtnClick(Button which) {
    ErrorReporter::runAction([&] {
        IBDataSet* ds = dataSet();
        if (!ds)
            return;
        switch (which) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbLast:
            // Fetching a large table takes a while: the user sees it and may stop it.
            if (DBGrid::fetchAllWithProgress(*ds, this))
                ds->Last();
            break;
        }
    });
}

void DBNavigator::updateButtons() {
    IBDataSet* ds = dataSet();
    const bool active = ds && ds->Active();
    // No record set or a closed one counts as being at both ends, and the short circuit keeps Bof
    // off a null pointer.
    const bool bof = !active || ds->Bof();
    const bool eof = !active || ds->Eof();
    m_buttons[nbFirst]->setEnabled(active && !bof);
    m_buttons[nbPrior]->setEnabled(active && !bof);
    m_buttons[nbNext]->setEnabled(active && !eof);
    m_buttons[nbLast]->setEnabled(active && !eof);
}

void DBNavigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The division drops up to 3 pixels, which the last button takes: at width 103 three buttons
    // get 25 and Last gets 28.
    const int w = width() / 4;
    for (int i = 0; i < 4; ++i)
        m_buttons[i]->setGeometry(i * w, 0, i == 3 ? width() - 3 * w : w, height());
}
