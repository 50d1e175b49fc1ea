// ADO's Recordset; see recordset.h. A static one holds a DataSource; a forward-only one reads
// its statement as the caller moves, a block of rows at a time.
#include "db/recordset.h"

#include "db/ado_errors.h"
#include "db/ascii.h"
#include "db/connection.h"
#include "db/connection_impl.h"
#include "db/recordset_impl.h"
#include "platform/run_time_error.h"

namespace db {
namespace {

[[noreturn]] void Raise(long number, const char* text) { throw platform::RunTimeError(number, text); }

}  // namespace

void Recordset::Impl::openForwardOnly(std::shared_ptr<Statement> executed) {
  SQLHSTMT handle = executed->handle.get();
  if (!SkipToRows(handle)) return;
  const auto columns = DescribeColumns(handle);
  for (const auto& column : columns) columnNames.push_back(column.name);
  forwardOnly = true;
  statement = std::move(executed);
  reader = std::make_unique<RowReader>(handle, columns);
  open = true;
  advance();
}

void Recordset::Impl::advance() {
  if (reader->next(current)) return;
  atEnd = true;
  reader.reset();
  auto finished = std::move(statement);
  DrainResults(finished->handle.get());
}

void Recordset::Impl::openStatic(std::shared_ptr<Statement> executed) {
  SQLHSTMT handle = executed->handle.get();
  if (!SkipToRows(handle)) return;
  auto columns = DescribeColumns(handle);
  std::vector<Cell> cells;
  FetchAll(handle, columns, cells);
  DrainResults(handle);
  for (auto& column : columns) columnNames.push_back(std::move(column.name));
  data = std::make_shared<const db::DataSource>(columnNames, std::move(cells));
  position = 0;
  open = true;
}

Recordset::Recordset() : impl_(std::make_unique<Impl>()) {}
Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recordset::~Recordset() = default;

void Recordset::Open(const std::string& source, Connection& activeConnection, long cursorType,
                     long /*lockType*/, long /*options*/) {
  if (State() == adStateOpen) Raise(kAdErrObjectOpen, kTextObjectOpen);
  auto& connection = activeConnection.impl();
  if (!connection.isOpen()) Raise(kAdErrInvalidConnection, kTextInvalidConnection);
  auto fresh = std::make_unique<Impl>();
  // Keyset and dynamic cursors are served as static ones, as ADO does when a provider lacks them.
  if (cursorType == adOpenForwardOnly)
    fresh->openForwardOnly(connection.execute(source));
  else
    fresh->openStatic(connection.execute(source));
  impl_ = std::move(fresh);
}

bool Recordset::Eof() const {
  if (State() != adStateOpen) Raise(kAdErrObjectClosed, kTextObjectClosed);
  return impl_->forwardOnly ? impl_->atEnd : impl_->position >= impl_->data->rowCount();
}

std::optional<std::string> Recordset::Fields(const std::string& name) const {
  if (State() != adStateOpen) Raise(kAdErrObjectClosed, kTextObjectClosed);
  std::size_t column = 0;
  while (column < impl_->columnNames.size() &&
         !EqualsIgnoringAsciiCase(impl_->columnNames[column], name))
    ++column;
  if (column == impl_->columnNames.size()) Raise(kAdErrItemNotFound, kTextItemNotFound);
  if (Eof()) Raise(kAdErrNoCurrentRecord, kTextNoCurrentRecord);
  return impl_->forwardOnly ? impl_->current[column] : impl_->data->value(impl_->position, column);
}

void Recordset::MoveNext() {
  if (Eof()) Raise(kAdErrNoCurrentRecord, kTextNoCurrentRecord);
  if (!impl_->forwardOnly) {
    ++impl_->position;
    return;
  }
  impl_->advance();
}

long Recordset::State() const {
  if (!impl_->open) return adStateClosed;
  // Closing the connection ends a forward-only read that was still going.
  if (impl_->forwardOnly && !impl_->atEnd && !(impl_->statement && impl_->statement->handle))
    return adStateClosed;
  return adStateOpen;
}

void Recordset::Close() {
  if (State() != adStateOpen) Raise(kAdErrObjectClosed, kTextObjectClosed);
  impl_->reader.reset();
  impl_->statement.reset();
  impl_->current.clear();
  impl_->open = false;
}

std::shared_ptr<const db::DataSource> Recordset::DataSource() const {
  if (impl_->data) return impl_->data;
  if (impl_->open && impl_->forwardOnly) Raise(kAdErrFeatureNotAvailable, kTextFeatureNotAvailable);
  Raise(kAdErrObjectClosed, kTextObjectClosed);
}

}  // namespace db
