// The statements of the look at the longer columns' data, and their results as text.
//
// "Does not fit" is what the year-end copy into the normal widths would refuse or change:
// character values longer in bytes than the normal column once trailing blanks are dropped
// (the server truncates those without an error), binary values longer in bytes, decimals with
// more integer digits than the normal column holds or more decimal places than it keeps, and
// integers outside the normal type's range. Types of different families on the two sides, and
// every other type, cannot be told.
#include "check/data_look.h"

#include <array>
#include <utility>

#include "check/check_statements.h"

namespace check {
namespace {

enum class Family { Text, WideText, Binary, Decimal, Integer, Other };

Family familyOf(int xtype) {
  switch (xtype) {
    case 167: case 175: return Family::Text;       // varchar, char
    case 231: case 239: return Family::WideText;   // nvarchar, nchar
    case 165: case 173: return Family::Binary;     // varbinary, binary
    case 106: case 108: return Family::Decimal;    // decimal, numeric
    case 48: case 52: case 56: case 127: return Family::Integer;
    default: return Family::Other;
  }
}

// The range of an integer type, as T-SQL literals.
std::pair<const char*, const char*> integerRange(int xtype) {
  switch (xtype) {
    case 48: return {"0", "255"};
    case 52: return {"-32768", "32767"};
    case 56: return {"-2147483648", "2147483647"};
    default: return {"-9223372036854775808", "9223372036854775807"};
  }
}

std::string tableName(const std::string& problemDb, const LongerColumn& column) {
  return delimitedName(problemDb) + "." + delimitedName(column.owner) + "." + delimitedName(column.table);
}

// The condition a value that does not fit meets, and what "its length" is.
struct Test {
  std::string condition;
  std::string length;     // bytes, or for numbers the absolute value
  std::string beginning;
  bool number = false;
};

std::optional<Test> testFor(const LongerColumn& column) {
  const Family family = familyOf(column.type);
  if (family == Family::Other || family != familyOf(column.normalType)) return std::nullopt;
  const std::string c = delimitedName(column.column);
  switch (family) {
    case Family::Text:
    case Family::WideText: {
      const std::string length = "datalength(rtrim(" + c + "))";
      return Test{length + ">" + std::to_string(column.normalLength), length, "left(" + c + ",20)"};
    }
    case Family::Binary: {
      const std::string length = "datalength(" + c + ")";
      return Test{length + ">" + std::to_string(column.normalLength), length, "substring(" + c + ",1,16)"};
    }
    case Family::Decimal: {
      const int digits = column.normalPrecision - column.normalScale;
      std::string condition;
      // decimal(38,0) holds every integer part there is.
      if (digits < 38) {
        const std::string bound = "1" + std::string(static_cast<std::size_t>(digits), '0');
        condition = c + ">=" + bound + " or " + c + "<=-" + bound;
      }
      if (column.problemScale > column.normalScale) {
        if (!condition.empty()) condition += " or ";
        condition += c + "<>cast(" + c + " as decimal(38," + std::to_string(column.normalScale) + "))";
      }
      if (condition.empty()) return std::nullopt;
      // Compared and negated only: abs, floor and round of some servers go through floating point.
      return Test{"(" + condition + ")", "case when " + c + "<0 then -" + c + " else " + c + " end", c, true};
    }
    case Family::Integer: {
      const auto [low, high] = integerRange(column.normalType);
      const std::string wide = "cast(" + c + " as decimal(19,0))";
      return Test{"(" + c + "<" + low + " or " + c + ">" + high + ")",
                  "case when " + c + "<0 then -" + wide + " else " + wide + " end", c, true};
    }
    case Family::Other:
      break;
  }
  return std::nullopt;
}

std::string declared(int xtype, long length, int precision, int scale) {
  switch (familyOf(xtype)) {
    case Family::Text:
    case Family::WideText:
    case Family::Binary:
      return std::to_string(length);
    case Family::Decimal:
      return typeName(xtype) + "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    default:
      return typeName(xtype);
  }
}

std::string csvCell(const std::string& text) {
  std::string cell = text;
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos) cell.insert(0, "'");
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char ch : cell) {
    quoted += ch;
    if (ch == '"') quoted += '"';
  }
  return quoted + "\"";
}

long toLong(const std::optional<std::string>& cell) { return cell ? std::stol(*cell) : 0; }

}  // namespace

std::string longerColumnsQuery(const std::string& problemDb, const std::string& normalDb) {
  const std::string problem = delimitedName(problemDb);
  return "select p.id,p.tablename,user_name(po.uid) as owner,p.name,p.xtype,n.xtype as nxtype,"
         "p.length,n.length as nlength,p.xprec,p.xscale,n.xprec as nxprec,n.xscale as nxscale from " +
         userColumns(problem) + " p inner join " + problem + "..sysobjects po on po.id=p.id left join " +
         userColumns(delimitedName(normalDb)) +
         " n on p.name=n.name and p.tablename=n.tablename"
         " where n.length is not null and p.length>n.length order by p.tablename,p.colid";
}

LongerColumn readLongerColumn(const std::vector<std::optional<std::string>>& cells) {
  LongerColumn column;
  column.tableId = cells.at(0) ? std::stoll(*cells[0]) : 0;
  column.table = cells.at(1).value_or("");
  column.owner = cells.at(2).value_or("");
  column.column = cells.at(3).value_or("");
  column.type = static_cast<int>(toLong(cells.at(4)));
  column.normalType = static_cast<int>(toLong(cells.at(5)));
  column.problemLength = toLong(cells.at(6));
  column.normalLength = toLong(cells.at(7));
  column.problemPrecision = static_cast<int>(toLong(cells.at(8)));
  column.problemScale = static_cast<int>(toLong(cells.at(9)));
  column.normalPrecision = static_cast<int>(toLong(cells.at(10)));
  column.normalScale = static_cast<int>(toLong(cells.at(11)));
  return column;
}

std::int64_t integerDigits(const std::string& value) {
  std::int64_t digits = 0;
  bool leading = true;
  for (char ch : value) {
    if (ch == '.') break;
    if (ch < '0' || ch > '9') continue;
    if (leading && ch == '0') continue;
    leading = false;
    ++digits;
  }
  return digits == 0 ? 1 : digits;
}

std::string typeName(int xtype) {
  static constexpr std::array<std::pair<int, const char*>, 30> kNames = {{
      {34, "image"}, {35, "text"}, {36, "uniqueidentifier"}, {40, "date"}, {41, "time"},
      {42, "datetime2"}, {43, "datetimeoffset"}, {48, "tinyint"}, {52, "smallint"}, {56, "int"},
      {58, "smalldatetime"}, {59, "real"}, {60, "money"}, {61, "datetime"}, {62, "float"},
      {98, "sql_variant"}, {99, "ntext"}, {104, "bit"}, {106, "decimal"}, {108, "numeric"},
      {122, "smallmoney"}, {127, "bigint"}, {165, "varbinary"}, {167, "varchar"}, {173, "binary"},
      {175, "char"}, {189, "timestamp"}, {231, "nvarchar"}, {239, "nchar"}, {241, "xml"},
  }};
  for (const auto& [type, name] : kNames) {
    if (type == xtype) return name;
  }
  return "xtype " + std::to_string(xtype);
}

ColumnPlan planColumn(const std::string& problemDb, const LongerColumn& column) {
  ColumnPlan plan;
  const Family family = familyOf(column.type);
  if ((family == Family::Text || family == Family::WideText || family == Family::Binary) &&
      column.normalLength == -1 && familyOf(column.normalType) == family) {
    plan.alwaysFits = true;
    return plan;
  }
  const std::optional<Test> test = testFor(column);
  if (!test) {
    plan.cannotTell = true;
    return plan;
  }
  plan.longestIsValue = test->number;
  plan.countStatement = "select count(*) as n,max(" + test->length + ") as m from " +
                        tableName(problemDb, column) + " where " + test->condition;
  return plan;
}

std::string examplesStatement(const std::string& problemDb, const LongerColumn& column,
                              const std::vector<std::string>& keyColumns) {
  const std::optional<Test> test = testFor(column);
  if (!test) return {};
  std::string select = "select top 3 ";
  for (const std::string& key : keyColumns) select += delimitedName(key) + ",";
  return select + test->beginning + " from " + tableName(problemDb, column) + " where " + test->condition +
         " order by " + test->length + " desc";
}

std::string keyColumnsQuery(const std::string& problemDb, std::int64_t tableId) {
  const std::string db = delimitedName(problemDb);
  const std::string id = std::to_string(tableId);
  // status 2048: the primary key's index; 2: a unique one.
  return "select i.indid,c.name from " + db + "..sysindexes i inner join " + db +
         "..sysindexkeys k on k.id=i.id and k.indid=i.indid inner join " + db +
         "..syscolumns c on c.id=k.id and c.colid=k.colid where i.id=" + id +
         " and (i.status&2050)<>0 order by case when (i.status&2048)<>0 then 0 else 1 end,i.indid,k.keyno";
}

const std::vector<std::string>& resultHeader() {
  static const std::vector<std::string> kHeader = {"表名", "字段名", "问题账套长度", "正常账套长度",
                                                   "超长行数", "最长数据长度", "示例"};
  return kHeader;
}

std::vector<std::string> resultCells(const ColumnResult& result) {
  const LongerColumn& c = result.column;
  std::vector<std::string> cells;
  cells.push_back(c.owner.empty() || c.owner == "dbo" ? c.table : c.owner + "." + c.table);
  cells.push_back(c.column);
  cells.push_back(declared(c.type, c.problemLength, c.problemPrecision, c.problemScale));
  cells.push_back(declared(c.normalType, c.normalLength, c.normalPrecision, c.normalScale));
  std::string rows, longest, examples;
  switch (result.outcome) {
    case ColumnResult::Outcome::Checked:
      rows = std::to_string(result.rows);
      if (result.longest) longest = std::to_string(*result.longest);
      break;
    case ColumnResult::Outcome::CannotTell:
      rows = "无法判断";
      break;
    case ColumnResult::Outcome::TimedOut:
      rows = "超时（" + std::to_string(result.timeoutSeconds) + " 秒）";
      break;
    case ColumnResult::Outcome::Cancelled:
      rows = "已取消";
      break;
    case ColumnResult::Outcome::Failed:
      rows = "出错";
      examples = result.error;
      break;
  }
  for (const Example& example : result.examples) {
    if (!examples.empty()) examples += "；";
    std::string key;
    for (const auto& [name, value] : example.key) key += (key.empty() ? "" : "，") + name + "=" + value;
    examples += key.empty() ? example.value : key + "：" + example.value;
  }
  cells.push_back(rows);
  cells.push_back(longest);
  cells.push_back(examples);
  return cells;
}

std::string progressText(std::size_t position, std::size_t total, const LongerColumn& column) {
  return "正在检查 " + std::to_string(position) + "/" + std::to_string(total) + "：" + column.table + "." +
         column.column;
}

std::string resultsCsv(const std::vector<ColumnResult>& results) {
  std::string csv = "\xEF\xBB\xBF";
  auto addLine = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) csv += ',';
      csv += csvCell(cells[i]);
    }
    csv += "\r\n";
  };
  addLine(resultHeader());
  for (const ColumnResult& result : results) addLine(resultCells(result));
  return csv;
}

}  // namespace check
