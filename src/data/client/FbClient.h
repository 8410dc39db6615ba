#pragma once

#include "data/text/Errors.h"

#include <ibase.h>
#include <functional>

/// The entry points of the Firebird client library, resolved once when the library is first
/// needed. The library is loaded at run time so that a missing client reaches the start-up
/// error box instead of failing before main.
struct FbApi {
    decltype(&::isc_attach_database) attach_database;
    decltype(&::isc_detach_database) detach_database;
    decltype(&::fb_cancel_operation) cancel_operation;
    decltype(&::isc_database_info) database_info;
    decltype(&::isc_start_multiple) start_multiple;
    decltype(&::isc_commit_transaction) commit_transaction;
    decltype(&::isc_rollback_transaction) rollback_transaction;
    decltype(&::isc_commit_retaining) commit_retaining;
    decltype(&::isc_rollback_retaining) rollback_retaining;
    decltype(&::isc_dsql_allocate_statement) dsql_allocate_statement;
    decltype(&::isc_dsql_prepare) dsql_prepare;
    decltype(&::isc_dsql_describe) dsql_describe;
    decltype(&::isc_dsql_describe_bind) dsql_describe_bind;
    decltype(&::isc_dsql_execute) dsql_execute;
    decltype(&::isc_dsql_execute2) dsql_execute2;
    decltype(&::isc_dsql_fetch) dsql_fetch;
    decltype(&::isc_dsql_free_statement) dsql_free_statement;
    decltype(&::isc_dsql_sql_info) dsql_sql_info;
    decltype(&::isc_dsql_execute_immediate) dsql_execute_immediate;
    decltype(&::isc_dsql_exec_immed2) dsql_exec_immed2;
    decltype(&::fb_interpret) interpret;
    decltype(&::isc_sqlcode) sqlcode;
    decltype(&::isc_vax_integer) vax_integer;
    decltype(&::isc_encode_sql_date) encode_sql_date;
    decltype(&::isc_decode_sql_date) decode_sql_date;
    decltype(&::isc_encode_sql_time) encode_sql_time;
    decltype(&::isc_decode_sql_time) decode_sql_time;
    // The services API and dropping a database, used by the database command.
    decltype(&::isc_create_database) create_database;
    decltype(&::isc_drop_database) drop_database;
    decltype(&::isc_service_attach) service_attach;
    decltype(&::isc_service_detach) service_detach;
    decltype(&::isc_service_start) service_start;
    decltype(&::isc_service_query) service_query;
    decltype(&::fb_shutdown) shutdown;
};

namespace FbClient {
/// The client library's file name on this system.
inline constexpr const char* libraryName = "libfbclient.so.2";
/// Loads the library on first use. Throws DataError "InterBase library libfbclient.so.2 not
/// found in the path. Please install InterBase to use this functionality" when it cannot.
const FbApi& api();
/// What api() does first: makes the locale's characters UTF-8 (the library reads file names in
/// them) and names the engine's lock folder and configuration root in the environment, which no
/// other thread may read meanwhile; once done, the library may be
/// loaded on any thread. Throws as api() does for an unsafe folder.
void prepareEnvironment();
/// What a failure of the link to the server says first, before the engine's own text.
inline constexpr const char* noAnswerMessage = "Sem resposta do servidor: a conexão foi perdida. "
                                               "Verifique a rede e o servidor e tente de novo.";
/// What a connection that never reached the server says first: no link was there to lose.
inline constexpr const char* unreachableMessage =
    "Não foi possível alcançar o servidor: confira o nome do servidor nas configurações, a rede "
    "e se o servidor está ligado, e tente de novo.";
/// One call of the client library on `database`, made as CallWatchdog::runWaiting makes it and
/// watched by the call watchdog while it lasts; the error its status then tells of is thrown.
void runWatched(isc_db_handle database, const std::function<void(ISC_STATUS* status)>& call);
/// Whether a status vector holds `code` anywhere in its chain of errors.
bool statusHolds(const ISC_STATUS* status, ISC_STATUS code);
/// Whether a failed status vector tells of a link to the server lost or gone silent.
bool linkLost(const ISC_STATUS* status);
/// How many errors of a lost link were made so far: a connection that saw this change since it
/// attached may be gone.
unsigned linkLosses() noexcept;
/// Turns a failed status vector into the database error it reports. A lost link's message
/// starts with noAnswerMessage, on a line of its own.
DatabaseError error(const ISC_STATUS* status);
/// Throws the status vector's error when it reports one.
void check(const ISC_STATUS* status);
/// Whether a connection string reaches a server (host:path, host/port:path) rather than a file
/// opened by the embedded engine.
bool reachesServer(const QString& connectionString);
/// The client settings every connection to a server carries (isc_dpb_config, isc_spb_config):
/// an encrypted link or none, and the SRP login only, so that no password hash of the legacy
/// login ever leaves this machine.
QByteArray serverLinkConfig();
/// Appends one item of a database or services parameter block (item, length byte, value).
/// Throws ConfigError naming `what` when the value is longer than the 255 bytes its length byte
/// can say.
void appendParameter(QByteArray& block, char item, const QByteArray& value, const char* what);
/// The line put before a refusal for lack of permission, naming the right that is missing in
/// Portuguese ("Sem permissão: falta o direito de incluir (INSERT) na tabela CLIENTE"); empty
/// when the server's text is no such refusal.
QString missingRight(const QString& serverText);
/// Whether this process's embedded engine shares a database file with the other processes of
/// this user (the mode with a lock table in the lock folder) rather than keeping it to itself.
bool sharesFiles();

/// While held, marks a database file of this computer as opened through this process's lock
/// folder, on byte ranges far past its end that the engine never uses. Two engines that share
/// files keep their page caches apart only through one lock table, so one that uses another
/// lock folder (a job started without the session's runtime folder) must not open the file too:
/// the mark refuses that with a DataError naming what to do. Does nothing when the engine keeps
/// its files to itself (its own lock on the file refuses a second process) or the file is
/// absent.
class LockFolderMark {
public:
    explicit LockFolderMark(const QString& path);
    ~LockFolderMark();
    LockFolderMark(const LockFolderMark&) = delete;
    LockFolderMark& operator=(const LockFolderMark&) = delete;

private:
    int m_fd = -1;
};
} // namespace FbClient
