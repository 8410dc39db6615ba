#pragma once

#include "BitBtn.h"
#include "Form.h"

#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>

class DataSource;
struct DatabaseOptions;
class DBEdit;
class DBLookupComboBox;
class DBNavigator;
class IBDataSet;
class Label;
class QTabWidget;

/// The base of a window over one record set: the record set `IBDataSet1` on the shared
/// connection with its data source, and the controls such a window is built from (pages,
/// labels, edits and name boxes bound to the data source, the navigator, the record buttons),
/// each placed by layout pixels and given its tab order.
class DataForm : public Form {
    Q_OBJECT
public:
    /// From now on, the user's next action after a lost connection, or after the engine said
    /// the shared transaction can never commit, first attaches again or starts a new
    /// transaction and opens the windows' record sets again (TDataModule1::reconnect), then
    /// says so once; when that fails (the server still does not answer), that is the action's
    /// error.
    static void installConnectionRecovery();

    /// When a window's record set opens: as the window is built, or when openRecordSet is
    /// called (the window set builds its windows while the connection is being made).
    enum class Opening { AtCreation, Later };
    /// Puts the record set on the shared connection, sets it up for the database's options and
    /// opens it.
    void openRecordSet();

protected:
    DataForm(const QString& name, const QString& caption);

    /// Creates the record set `IBDataSet1` and its data source, on no connection yet: the
    /// controls are bound to it before openRecordSet.
    void createRecordSet(const QString& dataSourceName);
    /// What of the record set and the controls depends on the database's options, done just
    /// before the record set first opens.
    virtual void setupRecordSet(const DatabaseOptions& options);
    /// The window's `PageControl1`, first in the window's tab order.
    QTabWidget* createPageControl(int left, int top, int width, int height);
    /// A page `name` with its tab caption, added last.
    static QWidget* addPage(QTabWidget* pages, const QString& name, const QString& caption);
    /// A label of the window text's height.
    Label* label(QWidget* page, const QString& name, const QString& caption, int left, int top,
                 int width);
    /// An edit bound to a field of the window's data source.
    DBEdit* boundEdit(QWidget* page, const QString& name, const QString& field, int left, int top,
                      int width, int tabOrder);
    /// A name box over a lookup field of the window's data source, listing `list`'s names.
    DBLookupComboBox* nameBox(QWidget* page, const QString& name, const QString& field,
                              IBDataSet* list, int left, int top, int width, int tabOrder);
    /// The navigator over the window's data source.
    DBNavigator* navigator(QWidget* page, int left, int top, int width, int tabOrder);
    /// A record button: bold caption; for bkCancel/bkNo the mark, result and picture of the
    /// kind, for bkCustom the theme picture when one is named (none otherwise).
    BitBtn* recordButton(QWidget* page, const QString& name, const QString& caption,
                         TBitBtnKind kind, const QString& themePicture, int left, int top,
                         int width, int tabOrder);

    /// EXCLUIR's question before it deletes (the record set's own "Delete record?"): true when
    /// there is nothing to ask (a closed or empty list, whose delete gives its own error) or
    /// the user answered OK; after Cancel false, with the window result put back to none so
    /// that the window stays open as it was.
    bool deleteConfirmed();
    /// GRAVAR: runs `save` (the post of the window's record set and the commit) through
    /// TDataModule1::saveRecord; when the shared transaction had to be renewed for it, says so
    /// as after a lost connection.
    void saveRecord(const std::function<void()>& save);
    /// Every post and every delete of the record set is committed (commit retaining) once its
    /// statement ran, whichever way it came (a cell changed in the grid and another row chosen,
    /// Ctrl+Delete there, INSERIR ending a changed record): what the desk shows as stored, the
    /// other desks see, a crash keeps, and the rows it locked are let go. Inside GRAVAR and
    /// EXCLUIR (withOwnCommit) the handler's own commit does it. The record set's hooks call it.
    void commitChange();
    /// Runs `work`, whose posts and deletes the caller commits itself right after.
    void withOwnCommit(const std::function<void()>& work);

    /// Sets each button's OnClick to the window's handler.
    template <class W>
    static void connectClicks(
        W* window,
        std::type_identity_t<std::initializer_list<std::pair<BitBtn*, void (W::*)()>>> clicks) {
        for (const auto& [button, handler] : clicks)
            button->OnClick = [window, handler = handler] { (window->*handler)(); };
    }

    IBDataSet* m_dataSet = nullptr;
    DataSource* m_dataSource = nullptr;

private:
    int m_ownCommit = 0; ///< handlers under way that commit their posts themselves
};
