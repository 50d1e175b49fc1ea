// sys.dm_exec_sessions, sys.dm_exec_connections and sys.dm_exec_requests: the instance's live
// sessions as each last published itself (translator.h's LiveSession), read once when a
// statement names the view and written into it as bound values, never as text. Each view
// offers the columns clients and monitoring scripts commonly read, with SQL Server's names and
// types; the counters this server does not keep (reads, writes, CPU) are 0. Connections lists
// the sessions a client logged in to over the network; requests those running a request now.

#include "engine/translate/session_views.h"

#include <iterator>
#include <span>

#include "engine/translate/translate_util.h"
#include "engine/values/types.h"

namespace engine {
namespace {

using tsql::TypeId;

struct Column {
  const char* name;
  TypeId type;
  int length;
  bool nullable;
  Cell (*value)(const LiveSession& s);
};

Cell text(const std::string& s) { return Cell::string(s); }
Cell textOrNull(const std::string& s) { return s.empty() ? Cell::null() : Cell::string(s); }
Cell number(int64_t n) { return Cell::integer(n); }
Cell zero(const LiveSession&) { return Cell::integer(0); }
Cell one(const LiveSession&) { return Cell::integer(1); }
Cell spid(const LiveSession& s) { return number(s.spid); }
Cell login(const LiveSession& s) { return text(s.client.loginName); }
Cell database(const LiveSession& s) { return number(s.dbid); }
Cell transactions(const LiveSession& s) { return number(s.openTransactions); }
Cell status(const LiveSession& s) { return text(s.running ? "running" : "sleeping"); }
Cell language(const LiveSession&) { return text("us_english"); }
// READ COMMITTED, the only level this server runs.
Cell isolation(const LiveSession&) { return number(2); }
// The default TCP endpoint's id.
Cell endpoint(const LiveSession&) { return number(4); }

// The options both sessions and requests show; ANSI_NULLS and its kin are always on here.
constexpr Column kOptions[] = {
    {"text_size", TypeId::Int, 0, false, [](const LiveSession& s) { return number(s.textSize); }},
    {"language", TypeId::NVarChar, 128, true, language},
    {"date_format", TypeId::NVarChar, 3, true, [](const LiveSession& s) { return text(s.dateFormat); }},
    {"date_first", TypeId::SmallInt, 0, false, [](const LiveSession& s) { return number(s.dateFirst); }},
    {"quoted_identifier", TypeId::Bit, 0, false, [](const LiveSession& s) { return number(s.quotedIdentifier); }},
    {"arithabort", TypeId::Bit, 0, false, zero},
    {"ansi_null_dflt_on", TypeId::Bit, 0, false, one},
    {"ansi_defaults", TypeId::Bit, 0, false, zero},
    {"ansi_warnings", TypeId::Bit, 0, false, one},
    {"ansi_padding", TypeId::Bit, 0, false, one},
    {"ansi_nulls", TypeId::Bit, 0, false, one},
    {"concat_null_yields_null", TypeId::Bit, 0, false, one},
    {"transaction_isolation_level", TypeId::SmallInt, 0, false, isolation},
    {"lock_timeout", TypeId::Int, 0, false, [](const LiveSession& s) { return number(s.lockTimeout); }},
    {"deadlock_priority", TypeId::Int, 0, false, zero},
    {"row_count", TypeId::BigInt, 0, false, [](const LiveSession& s) { return number(s.rowCount); }},
};

constexpr Column kSessions[] = {
    {"session_id", TypeId::SmallInt, 0, false, spid},
    {"login_time", TypeId::DateTime, 0, false, [](const LiveSession& s) { return text(s.loginTime); }},
    {"host_name", TypeId::NVarChar, 128, true, [](const LiveSession& s) { return textOrNull(s.client.hostName); }},
    {"program_name", TypeId::NVarChar, 128, true, [](const LiveSession& s) { return textOrNull(s.client.appName); }},
    {"host_process_id", TypeId::Int, 0, true,
     [](const LiveSession& s) { return s.client.tdsVersion ? number(s.client.hostProcessId) : Cell::null(); }},
    // The TDS major version, 7 for every 7.x.
    {"client_version", TypeId::Int, 0, true,
     [](const LiveSession& s) { return s.client.tdsVersion ? number(s.client.tdsVersion >> 28) : Cell::null(); }},
    {"client_interface_name", TypeId::NVarChar, 32, true,
     [](const LiveSession& s) { return textOrNull(s.client.interfaceName); }},
    // sa's SID.
    {"security_id", TypeId::VarBinary, 85, false, [](const LiveSession&) { return Cell::blob(std::string(1, '\1')); }},
    {"login_name", TypeId::NVarChar, 128, false, login},
    {"nt_domain", TypeId::NVarChar, 128, true, [](const LiveSession&) { return Cell::null(); }},
    {"nt_user_name", TypeId::NVarChar, 128, true, [](const LiveSession&) { return Cell::null(); }},
    {"status", TypeId::NVarChar, 30, false, status},
    {"cpu_time", TypeId::Int, 0, false, zero},
    {"memory_usage", TypeId::Int, 0, false, zero},
    {"total_scheduled_time", TypeId::Int, 0, false, zero},
    {"total_elapsed_time", TypeId::Int, 0, false, zero},
    {"endpoint_id", TypeId::Int, 0, false, endpoint},
    {"last_request_start_time", TypeId::DateTime, 0, false, [](const LiveSession& s) { return text(s.requestStart); }},
    {"last_request_end_time", TypeId::DateTime, 0, true,
     [](const LiveSession& s) { return textOrNull(s.requestEnd); }},
    {"reads", TypeId::BigInt, 0, false, zero},
    {"writes", TypeId::BigInt, 0, false, zero},
    {"logical_reads", TypeId::BigInt, 0, false, zero},
    {"is_user_process", TypeId::Bit, 0, false, one},
    {"prev_error", TypeId::Int, 0, false, zero},
    {"original_login_name", TypeId::NVarChar, 128, false, login},
    {"database_id", TypeId::SmallInt, 0, false, database},
    {"authenticating_database_id", TypeId::Int, 0, true, one},
    {"open_transaction_count", TypeId::Int, 0, false, transactions},
};

constexpr Column kConnections[] = {
    {"session_id", TypeId::Int, 0, true, spid},
    {"most_recent_session_id", TypeId::Int, 0, true, spid},
    {"connect_time", TypeId::DateTime, 0, false, [](const LiveSession& s) { return text(s.loginTime); }},
    {"net_transport", TypeId::NVarChar, 40, false, [](const LiveSession&) { return text("TCP"); }},
    {"protocol_type", TypeId::NVarChar, 40, true, [](const LiveSession&) { return text("TSQL"); }},
    {"protocol_version", TypeId::Int, 0, true,
     [](const LiveSession& s) { return number(static_cast<int32_t>(s.client.tdsVersion)); }},
    {"endpoint_id", TypeId::Int, 0, true, endpoint},
    {"encrypt_option", TypeId::NVarChar, 40, false,
     [](const LiveSession& s) { return text(s.client.encrypted ? "TRUE" : "FALSE"); }},
    {"auth_scheme", TypeId::NVarChar, 40, false, [](const LiveSession&) { return text("SQL"); }},
    {"node_affinity", TypeId::SmallInt, 0, false, zero},
    {"num_reads", TypeId::Int, 0, true, zero},
    {"num_writes", TypeId::Int, 0, true, zero},
    {"last_read", TypeId::DateTime, 0, true, [](const LiveSession& s) { return text(s.requestStart); }},
    {"last_write", TypeId::DateTime, 0, true,
     [](const LiveSession& s) { return text(s.requestEnd.empty() ? s.loginTime : s.requestEnd); }},
    {"net_packet_size", TypeId::Int, 0, true, [](const LiveSession& s) { return number(s.client.packetSize); }},
    {"client_net_address", TypeId::VarChar, 48, true, [](const LiveSession& s) { return text(s.client.clientAddress); }},
    {"client_tcp_port", TypeId::Int, 0, true, [](const LiveSession& s) { return number(s.client.clientPort); }},
    {"local_net_address", TypeId::VarChar, 48, true, [](const LiveSession& s) { return text(s.client.localAddress); }},
    {"local_tcp_port", TypeId::Int, 0, true, [](const LiveSession& s) { return number(s.client.localPort); }},
};

constexpr Column kRequests[] = {
    {"session_id", TypeId::SmallInt, 0, false, spid},
    {"request_id", TypeId::Int, 0, false, zero},
    {"start_time", TypeId::DateTime, 0, false, [](const LiveSession& s) { return text(s.requestStart); }},
    {"status", TypeId::NVarChar, 30, false, status},
    {"command", TypeId::NVarChar, 32, false, [](const LiveSession&) { return text("SELECT"); }},
    {"database_id", TypeId::SmallInt, 0, false, database},
    {"user_id", TypeId::Int, 0, false, one},
    {"blocking_session_id", TypeId::SmallInt, 0, true, zero},
    {"wait_type", TypeId::NVarChar, 60, true, [](const LiveSession&) { return Cell::null(); }},
    {"wait_time", TypeId::Int, 0, false, zero},
    {"wait_resource", TypeId::NVarChar, 256, false, [](const LiveSession&) { return text(""); }},
    {"open_transaction_count", TypeId::Int, 0, false, transactions},
    {"cpu_time", TypeId::Int, 0, false, zero},
    {"total_elapsed_time", TypeId::Int, 0, false, zero},
    {"reads", TypeId::BigInt, 0, false, zero},
    {"writes", TypeId::BigInt, 0, false, zero},
    {"logical_reads", TypeId::BigInt, 0, false, zero},
    {"percent_complete", TypeId::Real, 0, false, zero},
    {"granted_query_memory", TypeId::Int, 0, false, zero},
};

// The view over the sessions `keep` passes: one SELECT of bound values per session.
CatalogView build(Translator& tr, std::initializer_list<std::span<const Column>> parts,
                  bool (*keep)(const LiveSession&)) {
  CatalogView v;
  std::vector<const Column*> columns;
  for (std::span<const Column> part : parts) {
    for (const Column& c : part) {
      columns.push_back(&c);
      v.columns.push_back({c.name, types::exprType(types::make(c.type, c.length)), c.nullable});
    }
  }
  std::vector<LiveSession> sessions = tr.session().liveSessions ? tr.session().liveSessions() : std::vector<LiveSession>{};
  for (const LiveSession& s : sessions) {
    if (!keep(s)) continue;
    v.sql += v.sql.empty() ? "SELECT " : " UNION ALL SELECT ";
    for (size_t i = 0; i < columns.size(); ++i)
      v.sql += (i ? ", " : "") + tr.bind(columns[i]->value(s)) + " AS v" + std::to_string(i + 1);
  }
  if (v.sql.empty()) {
    v.sql = "SELECT ";
    for (size_t i = 0; i < columns.size(); ++i) v.sql += (i ? ", NULL AS v" : "NULL AS v") + std::to_string(i + 1);
    v.sql += " LIMIT 0";
  }
  return v;
}

}  // namespace

std::optional<CatalogView> sessionView(Translator& tr, std::string_view owner, std::string_view name) {
  if (!translate::eqCi(owner, "sys")) return std::nullopt;
  if (translate::eqCi(name, "dm_exec_sessions"))
    return build(tr, {kSessions, kOptions}, [](const LiveSession&) { return true; });
  if (translate::eqCi(name, "dm_exec_connections"))
    return build(tr, {kConnections}, [](const LiveSession& s) { return !s.client.clientAddress.empty(); });
  if (translate::eqCi(name, "dm_exec_requests"))
    return build(tr, {kRequests, kOptions}, [](const LiveSession& s) { return s.running; });
  return std::nullopt;
}

}  // namespace engine
