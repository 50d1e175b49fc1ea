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
