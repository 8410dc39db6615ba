#pragma once

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

/// A list the schedule windows show and print but never edit: whole rows chosen one at a time,
/// rows striped and a line apart, no row numbers, the last column taking the room left, and Tab
/// going on to the window's buttons instead of walking the cells.
inline void setUpReadOnlyList(QTableView* list) {
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setTabKeyNavigation(false);
    list->setAlternatingRowColors(true);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(QFontMetrics(list->font()).height() + 6);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setStretchLastSection(true);
}
