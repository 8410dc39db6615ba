/*
 * Tells a bound control whether it may write its field, starting the edit when needed.
 */
#include "data/rows/DataSource.h"

#include "data/rows/IBDataSet.h"

bool DataSource::edit() {
    if (!m_dataSet)
        return false;
    if (m_autoEdit && m_dataSet->state() == IBDataSet::State::Browse)
        m_dataSet->Edit();
    // Read again after Edit(), which starts an insert instead when there are no rows.
    const auto s = m_dataSet->state();
    return s == IBDataSet::State::Edit || s == IBDataSet::State::Insert;
}
