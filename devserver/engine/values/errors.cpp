// The server's message table and the substitution of its "%s" placeholders.

#include "engine/values/errors.h"

#include <array>

namespace engine {
namespace {

struct Entry {
  int number;
  int severity;
  int state;
  const char* text;
};

constexpr std::array kTable{
    Entry{102, 15, 1, "Incorrect syntax near '%s'."},
    Entry{103, 15, 4, "The identifier that starts with '%s' is too long. Maximum length is %s."},
    Entry{104, 15, 1,
          "ORDER BY items must appear in the select list if the statement contains a UNION, "
          "INTERSECT or EXCEPT operator."},
    Entry{107, 15, 1,
          "The column prefix '%s' does not match with a table name or alias name used in the "
          "query."},
    Entry{108, 15, 1,
          "The ORDER BY position number %s is out of range of the number of items in the select "
          "list."},
    Entry{109, 15, 1,
          "There are more columns in the INSERT statement than values specified in the VALUES "
          "clause. The number of values in the VALUES clause must match the number of columns "
          "specified in the INSERT statement."},
    Entry{110, 15, 1,
          "There are fewer columns in the INSERT statement than values specified in the VALUES "
          "clause. The number of values in the VALUES clause must match the number of columns "
          "specified in the INSERT statement."},
    Entry{111, 15, 1, "'%s' must be the first statement in a query batch."},
    Entry{116, 16, 1,
          "Only one expression can be specified in the select list when the subquery is not "
          "introduced with EXISTS."},
    Entry{120, 15, 1,
          "The select list for the INSERT statement contains fewer items than the insert list. "
          "The number of SELECT values must match the number of INSERT columns."},
    Entry{121, 15, 1,
          "The select list for the INSERT statement contains more items than the insert list. "
          "The number of SELECT values must match the number of INSERT columns."},
    Entry{128, 15, 1, "The name \"%s\" is not permitted in this context. Valid expressions are constants, constant expressions, and (in some contexts) variables. Column names are not permitted."},
    Entry{131, 15, 2,
          "The size (%s) given to the column '%s' exceeds the maximum allowed for any data type "
          "(%s)."},
    Entry{134, 15, 1,
          "The variable name '%s' has already been declared. Variable names must be unique "
          "within a query batch or stored procedure."},
    Entry{137, 15, 2, "Must declare the scalar variable \"%s\"."},
    Entry{141, 15, 1,
          "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval "
          "operations."},
    Entry{156, 15, 1, "Incorrect syntax near the keyword '%s'."},
    Entry{166, 15, 1, "'%s' does not allow specifying the database name as a prefix to the object name."},
    Entry{174, 15, 1, "The %s function requires %s argument(s)."},
    Entry{191, 15, 1,
          "Some part of your SQL statement is nested too deeply. Rewrite the query or break it "
          "up into smaller queries."},
    Entry{195, 15, 10, "'%s' is not a recognized built-in function name."},
    Entry{201, 16, 4, "Procedure or function '%s' expects parameter '%s', which was not supplied."},
    Entry{205, 16, 1,
          "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal "
          "number of expressions in their target lists."},
    Entry{206, 16, 2, "Operand type clash: %s is incompatible with %s."},
    Entry{207, 16, 1, "Invalid column name '%s'."},
    Entry{208, 16, 1, "Invalid object name '%s'."},
    Entry{209, 16, 1, "Ambiguous column name '%s'."},
    Entry{214, 16, 2, "Procedure expects parameter '%s' of type '%s'."},
    Entry{217, 16, 1,
          "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit "
          "%s)."},
    Entry{226, 16, 6, "%s statement not allowed within multi-statement transaction."},
    Entry{239, 16, 1, "Duplicate common table expression name '%s' was specified."},
    Entry{240, 16, 1, "Types don't match between the anchor and the recursive part in column \"%s\" of recursive query \"%s\"."},
    Entry{241, 16, 1, "Conversion failed when converting date and/or time from character string."},
    Entry{242, 16, 3,
          "The conversion of a %s data type to a %s data type resulted in an out-of-range value."},
    Entry{245, 16, 1, "Conversion failed when converting the %s value '%s' to data type %s."},
    Entry{246, 16, 1, "No anchor member was specified for recursive query \"%s\"."},
    Entry{247, 16, 1, "An anchor member was found in the recursive part of recursive query \"%s\"."},
    Entry{248, 16, 1, "The conversion of the %s value '%s' overflowed an %s column."},
    Entry{252, 16, 1, "Recursive common table expression '%s' does not contain a top-level UNION ALL operator."},
    Entry{253, 16, 1, "Recursive member of a common table expression '%s' has multiple recursive references."},
    Entry{257, 16, 3,
          "Implicit conversion from data type %s to %s is not allowed. Use the CONVERT function to "
          "run this query."},
    Entry{263, 16, 1, "Must specify table to select from."},
    Entry{272, 16, 1, "Cannot update a timestamp column."},
    Entry{273, 16, 1,
          "Cannot insert an explicit value into a timestamp column. Use INSERT with a column list "
          "to exclude the timestamp column, or insert a DEFAULT into the timestamp column."},
    Entry{281, 16, 1,
          "%s is not a valid style number when converting from %s to a character string."},
    Entry{305, 16, 1, "The XML data type cannot be compared or sorted, except when using the IS NULL operator."},
    Entry{402, 16, 1, "The data types %s and %s are incompatible in the %s operator."},
    Entry{421, 16, 1, "The xml data type cannot be selected as DISTINCT because it is not comparable."},
    Entry{447, 16, 1, "Expression type %s is invalid for COLLATE clause."},
    Entry{448, 16, 1, "Invalid collation '%s'."},
    Entry{460, 16, 1, "DISTINCT operator is not allowed in the recursive part of a recursive common table expression '%s'."},
    Entry{461, 16, 1, "The TOP or OFFSET operator is not allowed in the recursive part of a recursive common table expression '%s'."},
    Entry{462, 16, 1, "Outer join is not allowed in the recursive part of a recursive common table expression '%s'."},
    Entry{465, 16, 1, "Recursive references are not allowed in subqueries."},
    Entry{467, 16, 1, "GROUP BY, HAVING, or aggregate functions are not allowed in the recursive part of a recursive common table expression '%s'."},
    Entry{515, 16, 2,
          "Cannot insert the value NULL into column '%s', table '%s'; column does not allow "
          "nulls. %s fails."},
    Entry{517, 16, 1, "Adding a value to a '%s' column caused an overflow."},
    Entry{529, 16, 2, "Explicit conversion from data type %s to %s is not allowed."},
    Entry{530, 16, 1, "The statement terminated. The maximum recursion %s has been exhausted before statement completion."},
    Entry{537, 16, 3, "Invalid length parameter passed to the LEFT or SUBSTRING function."},
    Entry{544, 16, 1, "Cannot insert explicit value for identity column in table '%s' when IDENTITY_INSERT is set to OFF."},
    Entry{545, 16, 1, "Explicit value must be specified for identity column in table '%s' either when IDENTITY_INSERT is set to ON or when a replication user is inserting into a NOT FOR REPLICATION identity column."},
    Entry{547, 16, 0, "The %s statement conflicted with the %s constraint \"%s\". The conflict occurred in database \"%s\", table \"%s\"%s."},
    Entry{628, 16, 0, "Cannot issue SAVE TRANSACTION when there is no active transaction."},
    Entry{701, 17, 123, "There is insufficient system memory in resource pool '%s' to run this query."},
    Entry{911, 16, 1,
          "Database '%s' does not exist. Make sure that the name is entered correctly."},
    Entry{1003, 15, 1, "Line %s: %s clause allowed only for %s."},
    Entry{1007, 15, 1,
          "The number '%s' is out of the range for numeric representation (maximum precision "
          "38)."},
    Entry{1033, 15, 1, "The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and common table expressions, unless TOP, OFFSET or FOR XML is also specified."},
    Entry{1060, 15, 1, "The number of rows in the TOP clause must be an integer."},
    Entry{1087, 15, 2, "Must declare the table variable \"%s\"."},
    Entry{1088, 16, 12, "Cannot find the object \"%s\" because it does not exist or you do not have permissions."},
    Entry{1205, 13, 51,
          "Transaction (Process ID %s) was deadlocked on lock resources with another process and "
          "has been chosen as the deadlock victim. Rerun the transaction."},
    Entry{1222, 16, 56, "Lock request time out period exceeded."},
    Entry{1505, 16, 1, "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name '%s' and the index name '%s'. The duplicate key value is %s."},
    Entry{1750, 16, 0, "Could not create constraint or index. See previous errors."},
    Entry{1767, 16, 0, "Foreign key references invalid table '%s'."},
    Entry{1779, 16, 0, "Table '%s' already has a primary key defined on it."},
    Entry{1781, 16, 1, "Column already has a DEFAULT bound to it."},
    Entry{1801, 16, 3, "Database '%s' already exists. Choose a different database name."},
    Entry{1911, 16, 1, "Column name '%s' does not exist in the target table or view."},
    Entry{1913, 16, 1, "The operation failed because an index or statistics with name '%s' already exists on table '%s'."},
    Entry{2601, 14, 1, "Cannot insert duplicate key row in object '%s' with unique index '%s'. The duplicate key value is %s."},
    Entry{2627, 14, 1, "Violation of %s constraint '%s'. Cannot insert duplicate key in object '%s'. The duplicate key value is %s."},
    Entry{2705, 16, 3,
          "Column names in each table must be unique. Column name '%s' in table '%s' is "
          "specified more than once."},
    Entry{2714, 16, 6, "There is already an object named '%s' in the database."},
    Entry{2741, 16, 1, "SET DATEFORMAT date order '%s' is invalid."},
    Entry{2742, 16, 1, "SET DATEFIRST %s is out of range."},
    Entry{2744, 16, 2, "Multiple identity columns specified for table '%s'. Only one identity column per table is allowed."},
    Entry{2749, 16, 2, "Identity column '%s' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable."},
    Entry{2760, 16, 1,
          "The specified schema name \"%s\" either does not exist or you do not have permission "
          "to use it."},
    Entry{2812, 16, 62, "Could not find stored procedure '%s'."},
    Entry{3621, 10, 0, "The statement has been terminated."},
    Entry{3623, 16, 1, "An invalid floating point operation occurred."},
    Entry{3701, 11, 5,
          "Cannot drop the %s '%s', because it does not exist or you do not have permission."},
    Entry{3702, 16, 3, "Cannot drop database \"%s\" because it is currently in use."},
    Entry{3708, 16, 1, "Cannot drop the database '%s' because it is a system database."},
    Entry{3723, 16, 5, "An explicit DROP INDEX is not allowed on index '%s'. It is being used for PRIMARY KEY constraint enforcement."},
    Entry{3727, 16, 0, "Could not drop constraint. See previous errors."},
    Entry{3728, 16, 1, "'%s' is not a constraint."},
    Entry{3729, 16, 1, "Cannot %s %s '%s' because it is being referenced by object '%s'."},
    Entry{3902, 16, 1, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    Entry{3903, 16, 1, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    Entry{4060, 11, 1, "Cannot open database \"%s\" requested by the login. The login failed."},
    Entry{4104, 16, 1, "The multi-part identifier \"%s\" could not be bound."},
    Entry{4108, 15, 1, "Windowed functions can only appear in the SELECT or ORDER BY clauses."},
    Entry{4109, 15, 1, "Windowed functions cannot be used in the context of another windowed function or aggregate."},
    Entry{4112, 15, 1, "The function '%s' must have an OVER clause with ORDER BY."},
    Entry{4113, 15, 1, "The function '%s' is not a valid windowing function, and cannot be used with the OVER clause."},
    Entry{4116, 16, 1, "The function 'ntile' takes only a positive int or bigint expression as its input."},
    Entry{4194, 15, 1, "RANGE is only supported with UNBOUNDED and CURRENT ROW window frame delimiters."},
    Entry{4506, 16, 1, "Column names in each view or function must be unique. Column name '%s' in view or function '%s' is specified more than once."},
    Entry{4511, 16, 1, "Create View or Function failed because no column name was specified for column %s."},
    Entry{4701, 16, 1, "Cannot find the object \"%s\" because it does not exist or you do not have permissions."},
    Entry{4708, 16, 1, "Could not truncate object '%s' because it is not a table."},
    Entry{4712, 16, 1, "Cannot truncate table '%s' because it is being referenced by a FOREIGN KEY constraint."},
    Entry{4901, 16, 1, "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, or the column being added is an identity or timestamp column, or alternatively if none of the previous conditions are satisfied the table must be empty to allow addition of this column. Column '%s' cannot be added to non-empty table because it does not satisfy these conditions."},
    Entry{4902, 16, 6, "Cannot find the object \"%s\" because it does not exist or you do not have permissions."},
    Entry{4922, 16, 9, "ALTER TABLE %s %s failed because one or more objects access this column."},
    Entry{4924, 16, 1, "ALTER TABLE %s failed because column '%s' does not exist in table '%s'."},
    Entry{5011, 14, 5, "User does not have permission to alter database '%s', the database does not exist, or the database is not in a state that allows access checks."},
    Entry{5074, 16, 1, "The %s '%s' is dependent on column '%s'."},
    Entry{5308, 16, 1,
          "Windowed functions, aggregates and NEXT VALUE FOR functions do not support integer indices as ORDER BY "
          "clause expressions."},
    Entry{5309, 16, 1,
          "Windowed functions, aggregates and NEXT VALUE FOR functions do not support constants as ORDER BY clause "
          "expressions."},
    Entry{5701, 0, 2, "Changed database context to '%s'."},
    Entry{5703, 0, 1, "Changed language setting to %s."},
    Entry{6335, 16, 101, "XML datatype instance has too many levels of nested nodes. Maximum allowed depth is 128 levels."},
    Entry{6359, 16, 1, "Parsing XML with internal subset DTDs not allowed. Use CONVERT with style option 2 to enable limited internal subset DTD support."},
    Entry{6401, 16, 1, "Cannot roll back %s. No transaction or savepoint of that name was found."},
    Entry{7116, 16, 1, "Offset %s is not in the range of available LOB data."},
    Entry{7123, 16, 1, "Invalid text, ntext, or image pointer value %s."},
    Entry{7124, 16, 1, "The offset and length specified in the READTEXT statement is greater than the actual data length of %s."},
    Entry{7125, 16, 1, "The text, ntext, or image pointer value conflicts with the column name specified."},
    Entry{7133, 16, 1, "NULL textptr (text, ntext, or image pointer) passed to %s function."},
    Entry{7135, 16, 1, "Deletion length %s is not in the range of available text, ntext, or image data."},
    Entry{8102, 16, 1, "Cannot update identity column '%s'."},
    Entry{8106, 16, 1, "Table '%s' does not have the identity property. Cannot perform SET operation."},
    Entry{8107, 16, 1, "IDENTITY_INSERT is already ON for table '%s'. Cannot perform SET operation for table '%s'."},
    Entry{8110, 16, 0, "Cannot add multiple PRIMARY KEY constraints to table '%s'."},
    Entry{8111, 16, 1, "Cannot define PRIMARY KEY constraint on nullable column in table '%s'."},
    Entry{8114, 16, 5, "Error converting data type %s to %s."},
    Entry{9400, 16, 1, "XML parsing: line %s, character %s, unexpected end of input"},
    Entry{9402, 16, 1, "XML parsing: line %s, character %s, unable to switch the encoding"},
    Entry{9410, 16, 1, "XML parsing: line %s, character %s, whitespace expected"},
    Entry{9411, 16, 1, "XML parsing: line %s, character %s, semicolon expected"},
    Entry{9412, 16, 1, "XML parsing: line %s, character %s, '>' expected"},
    Entry{9413, 16, 1, "XML parsing: line %s, character %s, A string literal was expected"},
    Entry{9414, 16, 1, "XML parsing: line %s, character %s, equal expected"},
    Entry{9415, 16, 1, "XML parsing: line %s, character %s, well formed check: no '<' in attribute value"},
    Entry{9416, 16, 1, "XML parsing: line %s, character %s, hexadecimal digit expected"},
    Entry{9417, 16, 1, "XML parsing: line %s, character %s, decimal digit expected"},
    Entry{9420, 16, 1, "XML parsing: line %s, character %s, illegal xml character"},
    Entry{9421, 16, 1, "XML parsing: line %s, character %s, illegal name character"},
    Entry{9422, 16, 1, "XML parsing: line %s, character %s, incorrect document syntax"},
    Entry{9424, 16, 1, "XML parsing: line %s, character %s, incorrect comment syntax"},
    Entry{9436, 16, 1, "XML parsing: line %s, character %s, end tag does not match start tag"},
    Entry{9437, 16, 1, "XML parsing: line %s, character %s, duplicate attribute"},
    Entry{9438, 16, 1, "XML parsing: line %s, character %s, text/xmldecl not at the beginning of input"},
    Entry{9441, 16, 1, "XML parsing: line %s, character %s, incorrect xml declaration syntax"},
    Entry{9448, 16, 1, "XML parsing: line %s, character %s, well formed check: undeclared entity"},
    Entry{9451, 16, 1, "XML parsing: line %s, character %s, incorrect processing instruction syntax"},
    Entry{9454, 16, 1, "XML parsing: line %s, character %s, no ']]>' in element content"},
    Entry{9455, 16, 1, "XML parsing: line %s, character %s, illegal qualified name character"},
    Entry{9456, 16, 1, "XML parsing: line %s, character %s, multiple colons in qualified name"},
    Entry{9459, 16, 1, "XML parsing: line %s, character %s, undeclared prefix"},
    Entry{9460, 16, 1, "XML parsing: line %s, character %s, non default namespace with empty uri"},
    Entry{9812, 16, 1, "The timezone provided to builtin function %s is invalid."},
    Entry{9818, 16, 1, "The culture parameter '%s' provided in the function call is not supported."},
    Entry{8115, 16, 2, "Arithmetic overflow error converting %s to data type %s."},
    Entry{8116, 16, 1, "Argument data type %s is invalid for argument %s of %s function."},
    Entry{8117, 16, 1, "Operand data type %s is invalid for %s operator."},
    Entry{8134, 16, 1, "Divide by zero error encountered."},
    Entry{8143, 16, 1, "Parameter '%s' was supplied multiple times."},
    Entry{8144, 16, 2, "Procedure or function %s has too many arguments specified."},
    Entry{8145, 16, 2, "%s is not a parameter for procedure %s."},
    Entry{8152, 16, 14, "String or binary data would be truncated."},
    Entry{8153, 10, 1, "Warning: Null value is eliminated by an aggregate or other SET operation."},
    Entry{8154, 16, 1, "The table '%s' is ambiguous."},
    Entry{8155, 16, 2, "No column name was specified for column %s of '%s'."},
    Entry{8156, 16, 1, "The column '%s' was specified multiple times for '%s'."},
    Entry{8158, 16, 1, "'%s' has more columns than were specified in the column list."},
    Entry{8159, 16, 1, "'%s' has fewer columns than were specified in the column list."},
    Entry{8169, 16, 2,
          "Conversion failed when converting from a character string to uniqueidentifier."},
    Entry{8179, 16, 2, "Could not find prepared statement with handle %s."},
    Entry{8197, 16, 4, "The object '%s' does not exist or is invalid for this operation."},
    Entry{8623, 16, 1,
          "The query processor ran out of internal resources and could not produce a query plan. "
          "This is a rare event and only expected for extremely complex queries or queries that "
          "reference a very large number of tables or partitions. Please simplify the query. If you "
          "believe you have received this message in error, contact Customer Support Services for "
          "more information."},
    Entry{8672, 16, 1,
          "The MERGE statement attempted to UPDATE or DELETE the same row more than once. This happens when a "
          "target row matches more than one source row. A MERGE statement cannot UPDATE/DELETE the same row of "
          "the target table multiple times. Refine the ON clause to ensure a target row matches at most one "
          "source row, or use the GROUP BY clause to group the source rows."},
    Entry{8730, 16, 1, "Offset parameter for Lag and Lead functions cannot be a negative value."},
    Entry{10704, 15, 1,
          "To rethrow an error, a THROW statement must be used inside a CATCH block. Insert the THROW "
          "statement inside a CATCH block, or add error parameters to the THROW statement."},
    Entry{10709, 16, 1, "The number of columns for each row in a table value constructor must be the same."},
    Entry{10741, 15, 2, "A TOP can not be used in the same query or sub-query as a OFFSET."},
    Entry{10742, 15, 1, "The offset specified in a OFFSET clause may not be negative."},
    Entry{10744, 15, 1, "The number of rows provided for a FETCH clause must be greater then zero."},
    Entry{10752, 15, 1, "The function '%s' may not have a window frame."},
    Entry{10753, 15, 1, "The function '%s' must have an OVER clause."},
    Entry{10756, 15, 1, "Window frame with ROWS or RANGE must have an ORDER BY clause."},
    Entry{10759, 15, 1, "Use of DISTINCT is not allowed with the OVER clause."},
    Entry{15151, 16, 1, "Cannot %s the %s '%s', because it does not exist or you do not have permission."},
    Entry{16905, 16, 1, "The cursor is already open."},
    Entry{16911, 16, 1, "%s: The fetch type %s cannot be used with forward only cursors."},
    Entry{16915, 16, 1, "A cursor with the name '%s' already exists."},
    Entry{16916, 16, 1, "A cursor with the name '%s' does not exist."},
    Entry{16917, 16, 1, "Cursor is not open."},
    Entry{16924, 16, 1, "Cursorfetch: The number of variables declared in the INTO list must match that of selected columns."},
    Entry{16929, 16, 1, "The cursor is READ ONLY."},
    Entry{16950, 16, 2, "The variable '%s' does not currently have a cursor allocated to it."},
    Entry{16930, 16, 1, "The requested row is not in the fetch buffer."},
    Entry{16932, 16, 1,
          "The cursor has a FOR UPDATE list and the requested column to be updated is not in this list."},
    Entry{16933, 16, 1,
          "The cursor does not include the table being modified or the table is not updatable through the cursor."},
    Entry{17809, 20, 1,
          "Could not connect because the maximum number of '%s' user connections has already "
          "been reached. The system administrator can use sp_configure to increase the maximum "
          "value. The connection has been closed."},
    Entry{18456, 14, 1, "Login failed for user '%s'."},
    Entry{35100, 16, 10, "Error number %s in the THROW statement is outside the valid range. Specify an error number "
                         "in the valid range of 50000 to 2147483647."},
};

}  // namespace

Message message(int number, std::initializer_list<std::string_view> args, int line) {
  Message m;
  m.number = number;
  m.line = line;
  const Entry* entry = nullptr;
  for (const Entry& e : kTable) {
    if (e.number == number) {
      entry = &e;
      break;
    }
  }
  if (!entry) {
    for (std::string_view a : args) {
      if (!m.text.empty()) m.text += ' ';
      m.text += a;
    }
    return m;
  }
  m.severity = entry->severity;
  m.state = entry->state;
  auto next = args.begin();
  for (std::string_view t = entry->text; !t.empty();) {
    size_t pos = t.find("%s");
    if (pos == std::string_view::npos) {
      m.text += t;
      break;
    }
    m.text += t.substr(0, pos);
    if (next != args.end()) m.text += *next++;
    t.remove_prefix(pos + 2);
  }
  return m;
}

}  // namespace engine
