// Views, procedures, functions and triggers as stored objects; EXEC of a procedure; ALTER
// DATABASE. A module is kept with its text. A view's query is translated when it is created,
// for its columns in syscolumns, and again whenever it is read. A procedure's body is parsed
// when it runs, in its own database. Functions and triggers are stored and listed; this
// server neither calls the one nor fires the other, and says so when a trigger is created.

#include "engine/execute/executor.h"

#include "engine/values/collation.h"
#include "engine/values/sql_error.h"
#include "engine/values/types.h"
#include "sql/parser.h"

namespace engine {
namespace {

using Kind = tsql::CreateModuleStmt::Kind;
using Mode = tsql::CreateModuleStmt::Mode;

const char* kindWord(Kind kind) {
  switch (kind) {
    case Kind::View: return "view";
    case Kind::Procedure: return "procedure";
    case Kind::Function: return "function";
    case Kind::Trigger: return "trigger";
  }
  return "";
}

bool isKind(const ObjectMeta& o, Kind kind) {
  switch (kind) {
    case Kind::View: return o.xtype == "V";
    case Kind::Procedure: return o.xtype == "P";
    case Kind::Function: return o.xtype == "FN" || o.xtype == "IF" || o.xtype == "TF";
    case Kind::Trigger: return o.xtype == "TR";
  }
  return false;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An informational message (class 10): the statement worked, with a caveat.
Message notice(const std::string& text, int line) {
  Message m;
  m.number = 50000;
  m.severity = 10;
  m.state = 1;
  m.line = line;
  m.text = text;
  return m;
}

}  // namespace

// The view's result columns as they stand in syscolumns; fails as SQL Server does on a
// column without a name or a name twice.
std::vector<ColumnMeta> Executor::viewColumns(const tsql::CreateModuleStmt& stmt, const std::string& viewName) {
  Translator tr = translator();
  TranslatedSelect q = tr.select(*stmt.query);
  if (!stmt.viewColumns.empty() && stmt.viewColumns.size() != q.columns.size()) fail(8159, {viewName});
  std::vector<ColumnMeta> columns;
  for (size_t i = 0; i < q.columns.size(); ++i) {
    const ColumnInfo& c = q.columns[i];
    std::string name = i < stmt.viewColumns.size() ? stmt.viewColumns[i] : c.name;
    if (name.empty()) fail(4511, {std::to_string(i + 1)});
    for (const ColumnMeta& seen : columns) {
      if (compareCi(seen.name, name) == 0) fail(4506, {name, viewName});
    }
    tsql::DataType type = c.type;
    if (types::isString(type.id) && type.length == 0) type.length = 1;
    columns.push_back(ColumnMeta{name, type, c.nullable, 0});
  }
  return columns;
}

void Executor::run(const tsql::CreateModuleStmt& stmt) {
  Translator tr = translator();
  if (!stmt.name.database().empty()) {
    std::string word = kindWord(stmt.kind);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fail(166, {"CREATE/ALTER " + word});
  }
  // A #procedure lives in tempdb, as a #table does.
  int64_t dbid = tr.databaseOf(stmt.name);
  int64_t uid = tr.existingSchema(stmt.name, dbid);
  const std::string& name = stmt.name.object();
  std::optional<ObjectMeta> existing = session_.catalog->findObject(dbid, uid, name);
  if (existing && (stmt.mode == Mode::Create || !isKind(*existing, stmt.kind))) fail(2714, {name});
  if (!existing && stmt.mode == Mode::Alter) fail(208, {Translator::written(stmt.name)});

  ObjectMeta object;
  object.dbid = dbid;
  object.uid = uid;
  object.name = name;
  object.definition = stmt.text;
  object.quotedIdentifier = session_.options.quotedIdentifier;
  std::vector<ColumnMeta> columns;
  std::optional<Message> caveat;
  switch (stmt.kind) {
    case Kind::View:
      object.xtype = "V";
      if (stmt.query) {
        columns = viewColumns(stmt, name);
      } else {
        caveat = notice("View '" + name + "' is stored, but this server cannot run its query: " + stmt.queryError, line_);
      }
      break;
    case Kind::Procedure: object.xtype = "P"; break;
    case Kind::Function:
      object.xtype = stmt.functionType;
      caveat = notice("Function '" + name + "' is stored and listed; this server does not call user-defined functions.",
                      line_);
      break;
    case Kind::Trigger: {
      object.xtype = "TR";
      if (!stmt.triggerTable.parts.empty()) {
        std::optional<TableMeta> table = tr.findUserTable(stmt.triggerTable);
        if (!table) fail(8197, {Translator::written(stmt.triggerTable)});
        object.parentId = table->id;
      }
      caveat = notice("Trigger '" + name + "' is stored and listed; this server does not fire triggers.", line_);
      break;
    }
  }
  session_.db->atomically([&] {
    if (existing) {
      session_.catalog->replaceDefinition(dbid, existing->id, object.definition, object.quotedIdentifier);
      if (stmt.kind == Kind::View) session_.catalog->setColumns(dbid, existing->id, columns);
    } else {
      int64_t id = session_.catalog->createObject(object);
      if (!columns.empty()) session_.catalog->setColumns(dbid, id, columns);
    }
  });
  ++session_.writeCount;
  if (caveat) sink_.message(*caveat);
  done(false);
}

void Executor::run(const tsql::DropModuleStmt& stmt) {
  Translator tr = translator();
  for (const tsql::QualifiedName& name : stmt.names) {
    std::optional<ObjectMeta> object;
    if (auto dbid = tr.databaseIfAny(name)) {
      if (auto uid = tr.schemaOf(name, *dbid)) object = session_.catalog->findObject(*dbid, *uid, name.object());
    }
    if (!object || !isKind(*object, stmt.kind)) {
      if (stmt.ifExists) continue;
      fail(3701, {kindWord(stmt.kind), Translator::written(name)});
    }
    session_.db->atomically([&] { session_.catalog->dropObject(object->dbid, object->id); });
    ++session_.writeCount;
  }
  done(false);
}

void Executor::run(const tsql::AlterDatabaseStmt& stmt) {
  // Options of files, recovery, compatibility and the like have no meaning here.
  if (!stmt.name.empty() && compareCi(stmt.name, "CURRENT") != 0 && !session_.catalog->findDatabase(stmt.name))
    fail(5011, {stmt.name});
  done(false);
}

void Executor::run(const tsql::ExecProcStmt& stmt) {
  std::string bare = lower(stmt.procedure.object());
  // Descriptions of objects (the management tool writes MS_Description): nothing keeps them.
  if (bare == "sp_addextendedproperty" || bare == "sp_updateextendedproperty" || bare == "sp_dropextendedproperty") {
    done(false);
    return;
  }
  if (bare == "sp_executesql") {
    executeSql(stmt);
    return;
  }
  if (runSystemProcedure(bare, stmt)) return;
  Translator tr = translator();
  std::optional<ObjectMeta> procedure;
  if (auto dbid = tr.databaseIfAny(stmt.procedure)) {
    if (auto uid = tr.schemaOf(stmt.procedure, *dbid))
      procedure = session_.catalog->findObject(*dbid, *uid, stmt.procedure.object());
  }
  if (!procedure || procedure->xtype != "P") fail(2812, {Translator::written(stmt.procedure)});
  runProcedure(*procedure, stmt);
}

// sp_executesql @statement, @params, values...: the statement as an inner batch with the
// declared parameters.
void Executor::executeSql(const tsql::ExecProcStmt& stmt) {
  if (stmt.args.empty()) fail(201, {"sp_executesql", "@statement"});
  tsql::DataType type;
  Cell text = scalar(*stmt.args[0].value, &type);
  std::string statement = text.kind == Cell::Kind::Null ? "" : toText(text, type);
  std::vector<tsql::VariableDecl> declared;
  tsql::Batch declarations;
  if (stmt.args.size() > 1) {
    Cell decl = scalar(*stmt.args[1].value, &type);
    if (decl.kind != Cell::Kind::Null && !toText(decl, type).empty()) {
      auto parsed = tsql::parseBatch("DECLARE " + toText(decl, type));
      auto* batch = std::get_if<tsql::Batch>(&parsed);
      const tsql::DeclareStmt* d =
          batch && batch->statements.size() == 1 ? batch->statements[0]->as<tsql::DeclareStmt>() : nullptr;
      if (!d) fail(102, {toText(decl, type)});
      declarations = std::move(*batch);
    }
  }
  std::vector<std::pair<std::string, std::pair<tsql::DataType, Cell>>> values;
  if (!declarations.statements.empty()) {
    const auto& decls = declarations.statements[0]->as<tsql::DeclareStmt>()->variables;
    for (size_t i = 2; i < stmt.args.size(); ++i) {
      const tsql::ProcArgument& arg = stmt.args[i];
      const tsql::VariableDecl* target = nullptr;
      if (!arg.name.empty()) {
        for (const auto& d : decls) {
          if (compareCi(d.name, arg.name) == 0) target = &d;
        }
      } else if (i - 2 < decls.size()) {
        target = &decls[i - 2];
      }
      if (!target) fail(8144, {"sp_executesql"});
      tsql::DataType from;
      Cell v = scalar(*arg.value, &from);
      tsql::DataType to = types::declared(target->type);
      values.push_back({target->name, {to, convert(v, from, to, ConvertMode::Cast)}});
    }
  }
  if (depth_ + 1 > kMaxNesting) fail(217, {std::to_string(kMaxNesting)});
  Executor inner = nested();
  for (auto& [name, tv] : values) inner.declare(name, tv.first, tv.second);
  inner.runText(statement);
  done(false);
}

// The call's arguments matched to the procedure's parameters: by position until the first named
// one, then by name.
Executor::ProcedureArguments Executor::procedureArguments(const std::string& name,
                                                          const std::vector<tsql::ModuleParameter>& parameters,
                                                          const tsql::ExecProcStmt& call) {
  ProcedureArguments arguments{std::vector<std::optional<std::pair<tsql::DataType, Cell>>>(parameters.size()),
                               std::vector<size_t>(parameters.size(), call.args.size())};
  size_t position = 0;
  for (size_t a = 0; a < call.args.size(); ++a) {
    const tsql::ProcArgument& arg = call.args[a];
    size_t index = parameters.size();
    if (arg.name.empty()) {
      index = position++;
    } else {
      for (size_t i = 0; i < parameters.size(); ++i) {
        if (compareCi(parameters[i].name, arg.name) == 0) index = i;
      }
      if (index == parameters.size()) fail(8145, {arg.name, name});
    }
    if (index >= parameters.size()) fail(8144, {name});
    tsql::DataType from;
    Cell v = scalar(*arg.value, &from);
    arguments.given[index] = std::make_pair(from, v);
    arguments.argumentOf[index] = a;
  }
  return arguments;
}

void Executor::runProcedure(const ObjectMeta& procedure, const tsql::ExecProcStmt& call) {
  auto parsed = parseModule(procedure);
  auto* batch = std::get_if<tsql::Batch>(&parsed);
  const tsql::CreateModuleStmt* module =
      batch && batch->statements.size() == 1 ? batch->statements[0]->as<tsql::CreateModuleStmt>() : nullptr;
  if (!module) fail(50000, {"The stored text of procedure '" + procedure.name + "' does not parse."});
  const std::vector<tsql::ModuleParameter>& parameters = module->parameters;
  ProcedureArguments arguments = procedureArguments(procedure.name, parameters, call);
  const auto& given = arguments.given;
  const std::vector<size_t>& argumentOf = arguments.argumentOf;
  if (depth_ + 1 > kMaxNesting) fail(217, {std::to_string(kMaxNesting)});
  Executor inner = nested();
  inner.procedureName_ = procedure.name;
  if (called_) called_->ran = true;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const tsql::ModuleParameter& p = parameters[i];
    tsql::DataType to = types::declared(p.type);
    Cell value;
    if (given[i]) {
      value = convert(given[i]->second, given[i]->first, to, ConvertMode::Cast);
    } else if (p.defaultValue) {
      tsql::DataType from;
      Cell v = scalar(*p.defaultValue, &from);
      value = convert(v, from, to, ConvertMode::Cast);
    } else if (!p.output) {
      fail(201, {procedure.name, p.name});
    }
    inner.declare(p.name, to, value);
  }
  // The body runs in the procedure's database, as SQL Server runs it; a #procedure's in the
  // caller's.
  int64_t savedDb = session_.dbid;
  std::string savedName = session_.dbName;
  // What SET changes inside the procedure lasts until it returns, as in SQL Server; its text
  // reads under the QUOTED_IDENTIFIER it was made with, whatever the caller's.
  const SessionOptions savedOptions = session_.options;
  session_.options.quotedIdentifier = procedure.quotedIdentifier;
  if (procedure.dbid != savedDb && procedure.dbid != kTempdbId) {
    auto info = session_.catalog->databaseById(procedure.dbid);
    session_.dbid = procedure.dbid;
    session_.dbName = info ? info->name : savedName;
  }
  Done end;
  end.procedureEnd = true;
  end.inProc = inProc_;
  try {
    inner.runText(module->body);
  } catch (SqlError& e) {
    session_.dbid = savedDb;
    session_.dbName = savedName;
    session_.options = savedOptions;
    // An error that ends the batch ends the procedure with DONEPROC; one on its way to a
    // CATCH sends nothing.
    if (e.reported && !e.procedureClosed) {
      end.error = true;
      end.returnStatus = inner.returnStatus_ ? inner.returnStatus_ : kFailedStatus;
      // An RPC's end is the wire layer's to send.
      if (called_) {
        called_->returnStatus = end.returnStatus;
        called_->aborted = true;
      }
      else sink_.done(end);
      e.procedureClosed = true;
    }
    throw;
  }
  session_.dbid = savedDb;
  session_.dbName = savedName;
  session_.options = savedOptions;
  end.returnStatus = inner.flow_ == Flow::Return || !inner.hadError_ ? inner.returnStatus_ : kFailedStatus;
  if (called_) return endCall(call, argumentOf, inner, parameters, end.returnStatus);
  writeBack(call, argumentOf, inner, parameters);
  if (!call.statusVariable.empty()) {
    Variable& status = variable(call.statusVariable);
    status.value = convert(Cell::integer(end.returnStatus), tsql::DataType{tsql::TypeId::Int}, status.type,
                           ConvertMode::Cast);
  }
  sink_.done(end);
}

// OUTPUT parameters passed as `@v OUTPUT` give their last value back to the caller's @v.
void Executor::writeBack(const tsql::ExecProcStmt& call, const std::vector<size_t>& argumentOf, Executor& inner,
                         const std::vector<tsql::ModuleParameter>& parameters) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (!parameters[i].output || argumentOf[i] >= call.args.size()) continue;
    const tsql::ProcArgument& arg = call.args[argumentOf[i]];
    const tsql::VariableExpr* target = arg.output ? arg.value->as<tsql::VariableExpr>() : nullptr;
    if (!target) continue;
    const Variable& from = inner.variable(parameters[i].name);
    Variable& to = variable(target->name);
    to.value = convert(from.value, from.type, to.type, ConvertMode::Cast);
  }
}

}  // namespace engine
