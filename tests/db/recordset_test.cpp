// Static record sets over the real stack: every row fetched whole into the DataSource, text in
// the server's code page and in UTF-16, NULL apart from the empty string, long values, many rows.
#include "db/recordset.h"

#include "db/ado_errors.h"
#include "db/data_source.h"
#include "platform/run_time_error.h"
#include "server_fixture.h"

namespace db {
namespace {

using RecordsetTest = ServerTest;
using Cells = std::vector<std::optional<std::string>>;

Cells RowOf(const DataSource& data, std::size_t row) {
  Cells cells;
  for (std::size_t c = 0; c < data.columnCount(); ++c) cells.push_back(data.value(row, c));
  return cells;
}

std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST_F(RecordsetTest, StaticRecordsetHoldsEveryRowAfterClosing) {
  auto cn = Open();
  Recordset rs;
  EXPECT_EQ(rs.State(), adStateClosed);
  rs.Open("select id, v, n from items order by id", *cn, adOpenStatic, adLockPessimistic, -1);
  EXPECT_EQ(rs.State(), adStateOpen);
  auto data = rs.DataSource();
  rs.Close();
  cn->Close();
  EXPECT_EQ(rs.State(), adStateClosed);

  ASSERT_EQ(data->columnCount(), 3u);
  EXPECT_EQ(data->columnName(0), "id");
  EXPECT_EQ(data->columnName(2), "n");
  ASSERT_EQ(data->rowCount(), 4u);
  EXPECT_EQ(RowOf(*data, 0), (Cells{"1", "账套（正常）", "账套（正常）"}));
  EXPECT_EQ(RowOf(*data, 1), (Cells{"2", std::nullopt, std::nullopt}));
  EXPECT_EQ(RowOf(*data, 2), (Cells{"3", "", ""}));
  EXPECT_EQ(RowOf(*data, 3), (Cells{"4", "plain ascii", "Grüße 😀"}));
  EXPECT_EQ(rs.DataSource(), data);
}

TEST_F(RecordsetTest, StaticRecordsetWalksLikeAdo) {
  auto cn = Open();
  Recordset rs;
  rs.Open("select note from items order by id", *cn);
  std::vector<std::string> notes;
  for (; !rs.Eof(); rs.MoveNext()) notes.push_back(*rs.Fields("Note"));
  EXPECT_EQ(notes, (std::vector<std::string>{"chinese", "nulls", "empty", "wide"}));
  try {
    rs.Fields("note");
    ADD_FAILURE() << "a field past the end";
  } catch (const platform::RunTimeError& e) {
    EXPECT_EQ(e.number(), kAdErrNoCurrentRecord);
  }
}

// Values near the widest the result table holds: 600 bytes of code page 936 grow to 900 bytes of
// UTF-8, 600 UTF-16 characters to 1800.
TEST_F(RecordsetTest, LongValuesArriveWhole) {
  auto cn = Open();
  const std::string wideText = Repeat("账", 600);
  const std::string narrowText = Repeat("套", 299) + "ab";
  cn->Execute("create table scratch_long (v varchar(600), n nvarchar(600))");
  cn->Execute("insert into scratch_long (v, n) values ('" + narrowText + "', N'" + wideText + "')");
  Recordset rs;
  rs.Open("select v, n from scratch_long", *cn);
  auto data = rs.DataSource();
  ASSERT_EQ(data->rowCount(), 1u);
  EXPECT_EQ(data->value(0, 0), narrowText);
  EXPECT_EQ(data->value(0, 1), wideText);
}

// Columns too wide to bind, between bound ones: the values longer than one read of the driver,
// NULL and empty apart, characters beyond the BMP whole, in both kinds of record set.
TEST_F(RecordsetTest, UnboundedColumnsArriveWholeBesideBoundOnes) {
  auto cn = Open();
  const std::string longWide = Repeat("账套😀", 3000);  // 12,000 UTF-16 units
  const std::string longNarrow = Repeat("版本", 5000);
  cn->Execute("create table scratch_max (id int, w nvarchar(max), v varchar(max), tail nvarchar(10))");
  cn->Execute("insert into scratch_max values (1, N'" + longWide + "', '" + longNarrow + "', N'尾')");
  cn->Execute("insert into scratch_max values (2, null, '', null)");
  cn->Execute("insert into scratch_max values (3, N'', null, N'😀')");
  const std::vector<Cells> expected = {{"1", longWide, longNarrow, "尾"},
                                       {"2", std::nullopt, "", std::nullopt},
                                       {"3", "", std::nullopt, "😀"}};
  const std::string query = "select id, w, v, tail from scratch_max order by id";
  Recordset rs;
  rs.Open(query, *cn);
  auto data = rs.DataSource();
  ASSERT_EQ(data->rowCount(), expected.size());
  for (std::size_t row = 0; row < expected.size(); ++row) EXPECT_EQ(RowOf(*data, row), expected[row]) << row;

  auto forwardOnly = cn->Execute(query);
  std::vector<Cells> read;
  for (; !forwardOnly->Eof(); forwardOnly->MoveNext())
    read.push_back({forwardOnly->Fields("id"), forwardOnly->Fields("w"), forwardOnly->Fields("v"),
                    forwardOnly->Fields("tail")});
  EXPECT_EQ(read, expected);
  // The statement is left unbound: the next result on the connection reads as usual.
  EXPECT_EQ(cn->Execute("select count(*) as n from scratch_max")->Fields("n"), "3");
}

// Many more rows than one fetched block, in order, none lost or repeated at block edges.
TEST_F(RecordsetTest, ManyRowsCrossBlockBoundaries) {
  auto cn = Open();
  Recordset rs;
  rs.Open("select a.d * 1000 + b.d * 100 + c.d * 10 + e.d as k from digits a, digits b, digits c, digits e "
          "order by k",
          *cn);
  auto data = rs.DataSource();
  ASSERT_EQ(data->rowCount(), 10000u);
  for (std::size_t row = 0; row < data->rowCount(); ++row) {
    ASSERT_EQ(data->value(row, 0), std::to_string(row)) << row;
  }
}

TEST_F(RecordsetTest, EmptyResultOpensWithColumnsAndNoRows) {
  auto cn = Open();
  Recordset rs;
  rs.Open("select id, v from items where id = 0", *cn);
  EXPECT_EQ(rs.State(), adStateOpen);
  EXPECT_TRUE(rs.Eof());
  EXPECT_EQ(rs.DataSource()->rowCount(), 0u);
  EXPECT_EQ(rs.DataSource()->columnCount(), 2u);
}

TEST_F(RecordsetTest, ErrorAfterTheRowsIsRaised) {
  auto cn = Open();
  Recordset rs;
  try {
    rs.Open("select id from items select 1 as x select * from no_such_table", *cn);
    ADD_FAILURE() << "no error";
  } catch (const platform::RunTimeError& e) {
    EXPECT_EQ(e.number(), platform::kErrProviderCommand);
    EXPECT_NE(e.description().find("no_such_table"), std::string::npos) << e.description();
  }
  EXPECT_EQ(rs.State(), adStateClosed);
}

TEST_F(RecordsetTest, MisuseGivesAdosErrors) {
  Connection closed;
  Recordset rs;
  expectError(kAdErrInvalidConnection, [&] { rs.Open("select 1 as one", closed); });
  expectError(kAdErrObjectClosed, [&] { rs.Eof(); });
  expectError(kAdErrObjectClosed, [&] { rs.DataSource(); });
  auto cn = Open();
  rs.Open("select id from items", *cn);
  expectError(kAdErrObjectOpen, [&] { rs.Open("select id from items", *cn); });
  auto forwardOnly = cn->Execute("select 1 as one");
  expectError(kAdErrFeatureNotAvailable, [&] { forwardOnly->DataSource(); });
}

}  // namespace
}  // namespace db
