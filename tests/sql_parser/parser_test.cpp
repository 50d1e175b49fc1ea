// The parser's trees for the grammar the stand-in server runs, checked through their dump.

#include <gtest/gtest.h>

#include <string>

#include "parse_text.h"

namespace {

struct Case {
  const char* sql;
  const char* tree;
};

void expectTrees(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(parseToText(c.sql), c.tree);
  }
}

TEST(ParserNames, PartsQuotingAndEmptyParts) {
  expectTrees({
      {"select * from t", "(select (items *) (from t))"},
      {"select * from dbo.t", "(select (items *) (from dbo.t))"},
      {"select * from db.dbo.t", "(select (items *) (from db.dbo.t))"},
      {"select * from srv.db.dbo.t", "(select (items *) (from srv.db.dbo.t))"},
      {"select * from db..t", "(select (items *) (from db..t))"},
      {"select * from ..t", "(select (items *) (from ..t))"},
      {"select * from tempdb..sysobjects", "(select (items *) (from tempdb..sysobjects))"},
      {"select * from [a]]b]..t", "(select (items *) (from [a]]b]..t))"},
      {"select * from [x;y'--z]..t", "(select (items *) (from [x;y'--z]..t))"},
      {"select * from [帐套 2024]..accinformation",
       "(select (items *) (from [帐套 2024]..accinformation))"},
      {"select * from \"my\"\"db\"..t", "(select (items *) (from [my\"db]..t))"},
      {"select * from [select]", "(select (items *) (from select))"},
      {"select * from 帐套表", "(select (items *) (from 帐套表))"},
      {"select * from #tmp, ##glob, t$1, _x@y",
       "(select (items *) (from #tmp ##glob t$1 _x@y))"},
      {"select [a b].[c] from t", "(select (items [a b].c) (from t))"},
      {"select x.length, x.* from t x", "(select (items x.length x.*) (from (as t x)))"},
      {"select dbo.t.*, db..t.* from dbo.t", "(select (items dbo.t.* db..t.*) (from dbo.t))"},
  });
}

TEST(ParserNames, FivePartsOrTrailingDotAreErrors) {
  expectTrees({
      {"select * from a.b.c.d.e", "error 102 near '.' line 1"},
      {"select * from t.", "error 102 near '.' line 1"},
  });
}

TEST(ParserLiterals, StringsNumbersAndNull) {
  expectTrees({
      {"select 'it''s'", "(select (items 'it''s'))"},
      {"select ''", "(select (items ''))"},
      {"select ''''", "(select (items ''''))"},
      {"select N'中文', n'x'", "(select (items N'中文' N'x'))"},
      {"select '版本标志'", "(select (items '版本标志'))"},
      {"select 'a--b', 'c/*d*/'", "(select (items 'a--b' 'c/*d*/'))"},
      {"select 42, 99999999999999999999", "(select (items 42 99999999999999999999))"},
      {"select 1.50, .5, 2.", "(select (items 1.50 .5 2.))"},
      {"select 1e3, 1.5E-2, 2e+1", "(select (items 1e3 1.5E-2 2e+1))"},
      {"select 0x0aFF, 0x", "(select (items 0x0aFF 0x))"},
      {"select NULL, null", "(select (items NULL NULL))"},
      {"select @x, @@VERSION, @@spid, @@ROWCOUNT, @@TRANCOUNT",
       "(select (items @x @@VERSION @@spid @@ROWCOUNT @@TRANCOUNT))"},
      {"select 'line1\nline2'", "(select (items 'line1\nline2'))"},
  });
}

TEST(ParserExpressions, Precedence) {
  expectTrees({
      {"select 1 + 2 * 3", "(select (items (+ 1 (* 2 3))))"},
      {"select (1 + 2) * 3", "(select (items (* (+ 1 2) 3)))"},
      {"select 1 - 2 - 3", "(select (items (- (- 1 2) 3)))"},
      {"select 10 / 2 % 3", "(select (items (% (/ 10 2) 3)))"},
      {"select -a * b", "(select (items (* (- a) b)))"},
      {"select - - 1", "(select (items (- (- 1))))"},
      {"select ~a & b | c ^ d", "(select (items (^ (| (& (~ a) b) c) d)))"},
      {"select 'a' + b + 'c'", "(select (items (+ (+ 'a' b) 'c')))"},
      {"select * from t where a = 1 or b = 2 and not c = 3",
       "(select (items *) (from t) (where (or (= a 1) (and (= b 2) (not (= c 3))))))"},
      {"select * from t where (a = 1 or b = 2) and c <> 3",
       "(select (items *) (from t) (where (and (or (= a 1) (= b 2)) (<> c 3))))"},
      {"select * from t where a + 1 >= b * 2",
       "(select (items *) (from t) (where (>= (+ a 1) (* b 2))))"},
      {"select * from t where a != 1 and a !< 2 and a !> 3 and a <= 4",
       "(select (items *) (from t) (where (and (and (and (!= a 1) (!< a 2)) (!> a 3)) (<= a 4))))"},
      {"select * from t where not not a = 1", "(select (items *) (from t) (where (not (not (= a 1)))))"},
  });
}

TEST(ParserExpressions, Predicates) {
  expectTrees({
      {"select * from t where a is null", "(select (items *) (from t) (where (isnull a)))"},
      {"select * from t where a is not null", "(select (items *) (from t) (where (notisnull a)))"},
      {"select * from t where a like 'x%' escape '!'",
       "(select (items *) (from t) (where (like a 'x%' '!')))"},
      {"select * from t where a not like 'x%'", "(select (items *) (from t) (where (notlike a 'x%')))"},
      {"select * from t where a between 1 and 2 and b = 3",
       "(select (items *) (from t) (where (and (between a 1 2) (= b 3))))"},
      {"select * from t where a not between 1 + 1 and 5",
       "(select (items *) (from t) (where (notbetween a (+ 1 1) 5)))"},
      {"select * from t where a in (1, 2, 'x')", "(select (items *) (from t) (where (in a 1 2 'x')))"},
      {"select * from t where a not in (select b from u)",
       "(select (items *) (from t) (where (notin a (select (items b) (from u)))))"},
      {"select * from t where exists (select * from u)",
       "(select (items *) (from t) (where (exists (select (items *) (from u)))))"},
      {"select * from t where not exists (select * from u) and a = 1",
       "(select (items *) (from t) (where (and (notexists (select (items *) (from u))) (= a 1))))"},
      {"select (select max(x) from u) + 1",
       "(select (items (+ (select (items (call max x)) (from u)) 1)))"},
  });
}

TEST(ParserExpressions, CaseCastConvertAndFunctions) {
  expectTrees({
      {"select case a when '1' then 'x' when '2' then 'y' end",
       "(select (items (case a (when '1' 'x') (when '2' 'y'))))"},
      {"select case when a > 1 then 'x' else 'z' end",
       "(select (items (case (when (> a 1) 'x') (else 'z'))))"},
      {"select case max(v) when 1 then 2 end from t",
       "(select (items (case (call max v) (when 1 2))) (from t))"},
      {"select cast(x.length as varchar(3))", "(select (items (cast varchar(3) x.length)))"},
      {"select cast(a as varchar (max)), cast(b as decimal(10, 2)), cast(c as nvarchar)",
       "(select (items (cast varchar(max) a) (cast decimal(10,2) b) (cast nvarchar c)))"},
      {"select cast(a as float(10)), cast(b as float), cast(c as double precision)",
       "(select (items (cast real a) (cast float b) (cast float c)))"},
      {"select convert(varchar(10), getdate(), 120), convert(int, '5')",
       "(select (items (cast varchar(10) (call getdate) 120) (cast int '5')))"},
      {"select count(*), count(distinct a), count(all b), sum(c), avg(d) from t",
       "(select (items (call count *) (call count distinct a) (call count b) (call sum c) (call avg d)) (from t))"},
      {"select isnull(a, ''), coalesce(a, b, 1), nullif(a, 0), left(a, 2), right(a, 1)",
       "(select (items (call isnull a '') (call coalesce a b 1) (call nullif a 0) (call left a 2) (call right a 1)))"},
      {"select len(a), datalength(a), upper(a), lower(a), ltrim(rtrim(a)), substring(a, 1, 2)",
       "(select (items (call len a) (call datalength a) (call upper a) (call lower a) (call ltrim (call rtrim a)) (call substring a 1 2)))"},
      {"select db_name(), DB_NAME(1), dbo.fn(2), current_timestamp",
       "(select (items (call db_name) (call DB_NAME 1) (call dbo.fn 2) (call current_timestamp)))"},
  });
}

TEST(ParserSelect, ClausesAndSelectList) {
  expectTrees({
      {"select name from sysdatabases order by name",
       "(select (items name) (from sysdatabases) (order name))"},
      {"SELECT DISTINCT TOP 5 a AS x, b y, z = c + 1, 'lbl' = d, e 'w', f AS 'v' FROM t",
       "(select distinct (top 5) (items (as a x) (as b y) (as (+ c 1) z) (as d lbl) (as e w) (as f v)) (from t))"},
      {"select top (2 + 1) percent * from t", "(select (top (+ 2 1) percent) (items *) (from t))"},
      {"select a, count(*) from t where b > 0 group by a, c having count(*) > 1 order by a desc, 2 asc",
       "(select (items a (call count *)) (from t) (where (> b 0)) (group a c) (having (> (call count *) 1)) (order (desc a) 2))"},
      {"select a into #t from t", "(select (items a) (into #t) (from t))"},
      {"select 1 union select 2 union all select 3 order by 1",
       "(select (items 1) (union (select (items 2))) (union-all (select (items 3))) (order 1))"},
      {"select 1 from t where a = 1 union (select 2)",
       "(select (items 1) (from t) (where (= a 1)) (union (select (items 2))))"},
      {"select 1 as [my col], 2 as \"q\"", "(select (items (as 1 [my col]) (as 2 q)))"},
  });
}

TEST(ParserSelect, WindowsAfterFunctionCalls) {
  expectTrees({
      {"select row_number() over (order by a desc, b) from t",
       "(select (items (call row_number (over (order (desc a) b)))) (from t))"},
      {"select count(*) over (), sum(x) over (partition by a, b) from t",
       "(select (items (call count * (over)) (call sum x (over (partition a b)))) (from t))"},
      {"select sum(x) over (order by a rows 2 preceding) from t",
       "(select (items (call sum x (over (order a) (rows (preceding 2) current-row)))) (from t))"},
      {"select sum(x) over (partition by a order by b range between unbounded preceding and unbounded following) from t",
       "(select (items (call sum x (over (partition a) (order b) (range unbounded-preceding unbounded-following)))) (from t))"},
      {"select avg(x) over (order by a rows between current row and 3 following) r from t",
       "(select (items (as (call avg x (over (order a) (rows current-row (following 3)))) r)) (from t))"},
      // A lone bound is the frame's start, so it cannot lie after the current row.
      {"select sum(x) over (order by a rows 1 following) from t", "error 102 near ')' line 1"},
      {"select sum(x) over (order by a rows between current row and unbounded preceding) from t",
       "error 102 near ')' line 1"},
      {"select sum(x) over (order by a rows between @n preceding and current row) from t",
       "error 102 near '@n' line 1"},
  });
}

TEST(ParserSelect, WithSetOperatorsValuesAndOffset) {
  expectTrees({
      {"select 1 union select 2 intersect select 3",
       "(select (items 1) (union (select (nested (select (items 2))) (intersect (select (items 3))))))"},
      {"select 1 intersect select 2 except select 3",
       "(select (items 1) (intersect (select (items 2))) (except (select (items 3))))"},
      {"(select 1 union select 2) except select 3 order by 1 offset 1 rows fetch next 2 rows only",
       "(select (nested (select (items 1) (union (select (items 2))))) (except (select (items 3))) (order 1) "
       "(offset 1) (fetch 2))"},
      {"with c (n) as (select 1), d as (select n from c) select * from d option (maxrecursion 5, recompile)",
       "(select (cte c (columns n) (select (items 1))) (cte d (select (items n) (from c))) (maxrecursion 5) "
       "(items *) (from d))"},
      {"with c as (select 1 as n) delete from t where a in (select n from c)",
       "(delete t (cte c (select (items (as 1 n)))) (where (in a (select (items n) (from c)))))"},
      {"select * from (values (1, 'a'), (2, 'b')) as v (n, s)",
       "(select (items *) (from (values (row 1 'a') (row 2 'b') v (columns n s))))"},
      {"select a from t with (nolock) join u with (index(i), rowlock) on 1 = 1",
       "(select (items a) (from (join t u (= 1 1))))"},
  });
}

TEST(ParserSelect, Joins) {
  expectTrees({
      {"select * from a, b c", "(select (items *) (from a (as b c)))"},
      {"select * from a inner join b on a.id = b.id",
       "(select (items *) (from (join a b (= a.id b.id))))"},
      {"select * from a join b on 1 = 1 left outer join c on c.x = a.x and c.y = a.y",
       "(select (items *) (from (left-join (join a b (= 1 1)) c (and (= c.x a.x) (= c.y a.y)))))"},
      {"select * from a right join b on p full outer join c on q cross join d",
       "(select (items *) (from (cross-join (full-join (right-join a b p) c q) d)))"},
      {"select * from a join b join c on c.k = b.k on b.k = a.k",
       "(select (items *) (from (join a (join b c (= c.k b.k)) (= b.k a.k))))"},
      {"select * from (a join b on p) left join c on q",
       "(select (items *) (from (left-join (join a b p) c q)))"},
      {"select x.* from (select 1 as n) as x cross join (select 2 m) y",
       "(select (items x.*) (from (cross-join (derived (select (items (as 1 n))) x) (derived (select (items (as 2 m))) y))))"},
  });
}

TEST(ParserStatements, DataChanges) {
  expectTrees({
      {"insert into t values (1, 'a'), (2, NULL)",
       "(insert t (values (row 1 'a') (row 2 NULL)))"},
      {"insert t (a, [b c]) values (1, 2)", "(insert t (columns a [b c]) (values (row 1 2)))"},
      {"insert into tempdb..temp select sm from x", "(insert tempdb..temp (select (items sm) (from x)))"},
      {"insert into t (a) (select 1)", "(insert t (columns a) (select (items 1)))"},
      {"insert into t default values", "(insert t default-values)"},
      {"update t set a = 1, t.b = b + 1 where c = 2",
       "(update t (set (a 1) (b (+ b 1))) (where (= c 2)))"},
      {"update t set a = u.a from t join u on t.k = u.k",
       "(update t (set (a u.a)) (from (join t u (= t.k u.k))))"},
      {"delete from t where a = 1", "(delete t (where (= a 1)))"},
      {"delete t", "(delete t)"},
      {"delete t from t, u where t.k = u.k", "(delete t (from t u) (where (= t.k u.k)))"},
  });
}

TEST(ParserStatements, TableVariablesTruncateAndMerge) {
  expectTrees({
      {"declare @n int, @t table (a int primary key, b varchar(10) default 'x'), @s as table (c int)",
       "(declare (@n int) (@t table (a int primary-key) (b varchar(10) (default 'x')) (primary-key a)) "
       "(@s table (c int)))"},
      {"insert @t (a) select a from @s x join t on t.a = x.c",
       "(insert @t (columns a) (select (items a) (from (join (as @s x) t (= t.a x.c)))))"},
      {"update @t set b = 'y' where a = 1 delete from @t", "(update @t (set (b 'y')) (where (= a 1))) (delete @t)"},
      {"truncate table dbo.t", "(truncate dbo.t)"},
      {"merge into t as x using (select 1 as k) as s on x.k = s.k "
       "when matched and x.v > 0 then update set v = s.k when matched then delete "
       "when not matched then insert (k) values (s.k) when not matched by source then delete;",
       "(merge t (as x) (using (derived (select (items (as 1 k))) s)) (on (= x.k s.k)) "
       "(when-matched (and (> x.v 0)) (update (set (v s.k)))) (when-matched (delete)) "
       "(when-not-matched (insert k (values s.k))) (when-not-matched-by-source (delete)))"},
      {"merge t using u on t.k = u.k when not matched by target then insert default values;",
       "(merge t (using u) (on (= t.k u.k)) (when-not-matched (insert default-values)))"},
      {"goto done select 1 done: select 2 again: waitfor time '10:00'",
       "(goto done) (select (items 1)) (label done) (select (items 2)) (label again) (waitfor-time '10:00')"},
  });
}

TEST(ParserStatements, Definitions) {
  expectTrees({
      {"create table tempdb..temp(sm varchar (600))", "(create-table tempdb..temp (sm varchar(600)))"},
      {"CREATE TABLE t (id int IDENTITY(1,1) PRIMARY KEY, name nvarchar(50) NOT NULL DEFAULT N'', "
       "amount decimal(18, 2) NULL DEFAULT (0), note varchar(max), flag bit default 0 not null, "
       "d datetime CONSTRAINT df_d DEFAULT getdate(), c char(2) collate Chinese_PRC_CI_AS, "
       "n numeric, f float, b varbinary(16), i image, x text, y ntext, s sysname, u uniqueidentifier, "
       "sm smallint, tn tinyint, bg bigint, m money, smm smallmoney, sd smalldatetime, dt date, "
       "tm time(3), d2 datetime2, ch nchar(4), bn binary(4), r real)",
       "(create-table t (id int (identity 1 1) primary-key) (name nvarchar(50) not-null (default N'')) "
       "(amount decimal(18,2) null (default 0)) (note varchar(max)) (flag bit not-null (default 0)) "
       "(d datetime (default df_d (call getdate))) (c char(2)) (n numeric) (f float) (b varbinary(16)) "
       "(i image) (x text) (y ntext) (s sysname) (u uniqueidentifier) (sm smallint) (tn tinyint) "
       "(bg bigint) (m money) (smm smallmoney) (sd smalldatetime) (dt date) (tm time(3)) "
       "(d2 datetime2) (ch nchar(4)) (bn binary(4)) (r real) (primary-key id))"},
      {"create table t (a int identity(-5, 2), b int, constraint pk primary key clustered (b), "
       "unique (a), check (a > 0)) on [primary]",
       "(create-table t (a int (identity -5 2)) (b int primary-key) (primary-key (name pk) b) (unique a) "
       "(check (> a 0)))"},
      {"create table [dbo].[帐套] ([字段] varchar(10))", "(create-table dbo.帐套 (字段 varchar(10)))"},
      {"drop table tempdb..temp", "(drop-table tempdb..temp)"},
      {"drop table if exists a, db..b", "(drop-table if-exists a db..b)"},
      {"create database acct_2024", "(create-database acct_2024)"},
      {"create database [a b] collate Chinese_PRC_CI_AS", "(create-database [a b])"},
      {"drop database a, [b]", "(drop-database a b)"},
      {"use [master]", "(use master)"},
  });
}

// What the management tool's "Generate Scripts" writes, storage options and all.
TEST(ParserStatements, ScriptedDefinitions) {
  expectTrees({
      {"CREATE DATABASE [acc] CONTAINMENT = NONE ON PRIMARY (NAME = N'acc', FILENAME = N'D:\\data\\acc.mdf', "
       "SIZE = 8192KB, MAXSIZE = UNLIMITED, FILEGROWTH = 65536KB) LOG ON (NAME = N'acc_log', FILENAME = "
       "N'D:\\data\\acc_log.ldf', SIZE = 8192KB, MAXSIZE = 2048GB, FILEGROWTH = 65536KB) WITH CATALOG_COLLATION = "
       "DATABASE_DEFAULT, LEDGER = OFF",
       "(create-database acc)"},
      {"ALTER DATABASE [acc] SET COMPATIBILITY_LEVEL = 150", "(alter-database acc)"},
      {"ALTER DATABASE [acc] SET QUERY_STORE (OPERATION_MODE = READ_WRITE, MAX_STORAGE_SIZE_MB = 1000)",
       "(alter-database acc)"},
      {"ALTER DATABASE SCOPED CONFIGURATION SET MAXDOP = 0;", "(alter-database)"},
      {"CREATE TABLE [dbo].[t_Item]( [FItemID] [int] IDENTITY(1,1) NOT NULL, [FName] [nvarchar](80) NULL, "
       "[FMemo] [varchar](max) NULL, CONSTRAINT [PK_t_Item] PRIMARY KEY CLUSTERED ( [FItemID] ASC )WITH "
       "(PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, "
       "ALLOW_PAGE_LOCKS = ON, OPTIMIZE_FOR_SEQUENTIAL_KEY = OFF) ON [PRIMARY] ) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]",
       "(create-table dbo.t_Item (FItemID int not-null (identity 1 1) primary-key) (FName nvarchar(80) null) "
       "(FMemo varchar(max) null) (primary-key (name PK_t_Item) FItemID))"},
      {"ALTER TABLE [dbo].[t_Item] ADD  CONSTRAINT [DF_t_Item_FQty]  DEFAULT ((0)) FOR [FQty]",
       "(alter-table dbo.t_Item add (default (name DF_t_Item_FQty) FQty 0))"},
      {"ALTER TABLE [dbo].[t_Item] ADD  DEFAULT (getdate()) FOR [FDate]",
       "(alter-table dbo.t_Item add (default FDate (call getdate)))"},
      {"ALTER TABLE [dbo].[a]  WITH CHECK ADD  CONSTRAINT [FK_a_b] FOREIGN KEY([FBID]) REFERENCES [dbo].[b] ([FID]) "
       "ON DELETE CASCADE",
       "(alter-table dbo.a add (foreign-key (name FK_a_b) FBID (references dbo.b FID)))"},
      {"ALTER TABLE [dbo].[a] CHECK CONSTRAINT [FK_a_b]", "(alter-table dbo.a no-effect)"},
      {"ALTER TABLE [dbo].[a]  WITH CHECK ADD  CONSTRAINT [CK_a] CHECK  (([FQty]>=(0)))",
       "(alter-table dbo.a add (check (name CK_a) (>= FQty 0)))"},
      {"ALTER TABLE t ADD c int NULL, d varchar(10) NOT NULL DEFAULT ''",
       "(alter-table t add (c int null) (d varchar(10) not-null (default '')))"},
      {"ALTER TABLE t DROP COLUMN c, d", "(alter-table t drop-column c d)"},
      {"ALTER TABLE t DROP CONSTRAINT IF EXISTS DF_x", "(alter-table t drop-constraint if-exists DF_x)"},
      {"ALTER TABLE t ALTER COLUMN c varchar(20) NOT NULL", "(alter-table t alter-column (c varchar(20) not-null))"},
      {"CREATE UNIQUE NONCLUSTERED INDEX [IX_t_Item_FNumber] ON [dbo].[t_Item] ( [FNumber] ASC, [FName] DESC ) "
       "INCLUDE ([FMemo]) WITH (PAD_INDEX = OFF, SORT_IN_TEMPDB = OFF, DROP_EXISTING = OFF) ON [PRIMARY]",
       "(create-unique-index IX_t_Item_FNumber dbo.t_Item FNumber FName)"},
      {"CREATE INDEX ix ON t (a)", "(create-index ix t a)"},
      {"DROP INDEX ix ON t, t.iy", "(drop-index (t ix) (t iy))"},
      {"EXEC sys.sp_addextendedproperty @name=N'MS_Description', @value=N'物料' , @level0type=N'SCHEMA',"
       "@level0name=N'dbo', @level1type=N'TABLE',@level1name=N't_Item'",
       "(exec-proc sys.sp_addextendedproperty (= @name N'MS_Description') (= @value N'物料') (= @level0type "
       "N'SCHEMA') (= @level0name N'dbo') (= @level1type N'TABLE') (= @level1name N't_Item'))"},
      {"DROP VIEW IF EXISTS dbo.v, w", "(drop-view if-exists dbo.v w)"},
      {"drop procedure p", "(drop-procedure p)"},
  });
}

TEST(ParserStatements, Modules) {
  expectTrees({
      {"CREATE VIEW [dbo].[v_Item] AS\nSELECT FItemID, FName AS N FROM dbo.t_Item\n",
       "(create-view dbo.v_Item (select (items FItemID (as FName N)) (from dbo.t_Item)))"},
      {"create view v (a, b) with schemabinding as select 1, 2 with check option",
       "(create-view v (columns a b) (select (items 1 2)))"},
      {"CREATE PROCEDURE [dbo].[p_Get] @id int, @name nvarchar(20) = N'x' OUTPUT AS\nBEGIN\n SET NOCOUNT ON;\n "
       "SELECT @id\nEND",
       "(create-procedure dbo.p_Get (@id int) (@name nvarchar(20) (= N'x') output) (body 'BEGIN\n SET NOCOUNT "
       "ON;\n SELECT @id\nEND'))"},
      {"create proc p (@a int) with recompile as while 1 = 0 select 1", "(create-procedure p (@a int) (body 'while 1 = 0 select 1'))"},
      {"CREATE FUNCTION [dbo].[f] (@x int) RETURNS int AS BEGIN RETURN @x END", "(create-function dbo.f FN)"},
      {"create function f() returns table as return (select 1 as a)", "(create-function f IF)"},
      {"create function f() returns @t table (a int) as begin return end", "(create-function f TF)"},
      {"CREATE TRIGGER [dbo].[tr_t] ON [dbo].[t] AFTER INSERT AS BEGIN SET NOCOUNT ON END",
       "(create-trigger dbo.tr_t (on dbo.t))"},
      {"alter view v as select 2", "(alter-view v (select (items 2)))"},
      {"create or alter procedure p as select 1", "(create-or-alter-procedure p (body 'select 1'))"},
  });
}

TEST(ParserStatements, Cursors) {
  expectTrees({
      {"declare c cursor for select a from t",
       "(declare-cursor c (select (items a) (from t)))"},
      {"DECLARE [my c] CURSOR LOCAL SCROLL KEYSET OPTIMISTIC TYPE_WARNING FOR SELECT a FROM t FOR UPDATE OF a",
       "(declare-cursor [my c] local scroll keyset (cursor-select (select (items a) (from t)) (for-update a)))"},
      {"declare c cursor global forward_only fast_forward read_only for select 1",
       "(declare-cursor c global forward-only fast-forward read-only (select (items 1)))"},
      {"declare c insensitive scroll cursor for select a from t for read only",
       "(declare-cursor c scroll static (cursor-select (select (items a) (from t)) (read-only)))"},
      {"declare @c int, @d varchar(3)", "(declare (@c int) (@d varchar(3)))"},
      {"open c close global c deallocate c", "(open c) (close global c) (deallocate c)"},
      {"fetch c fetch from c fetch next from global c into @a, @b",
       "(fetch next c) (fetch next c) (fetch next global c (into @a @b))"},
      {"fetch absolute -2 from c fetch relative @n from c fetch prior from c into @x",
       "(fetch absolute (- 2) c) (fetch relative @n c) (fetch prior c (into @x))"},
      {"declare @c cursor set @c = cursor scroll static for select a from t open @c fetch last from @c deallocate @c",
       "(declare (@c cursor)) (set-cursor @c scroll static (select (items a) (from t))) (open @c) (fetch last @c) "
       "(deallocate @c)"},
      // The ISO form takes no options after CURSOR.
      {"declare c scroll cursor static for select 1", "error 102 near 'static' line 1"},
      {"fetch last c", "error 102 near 'c' line 1"},
  });
}

TEST(ParserStatements, ControlFlowAndSession) {
  expectTrees({
      {"if exists (select * from t) drop table t else print 'no'",
       "(if (exists (select (items *) (from t))) (drop-table t) (print 'no'))"},
      {"if not exists (select 1) begin select 1; select 2 end",
       "(if (notexists (select (items 1))) (block (select (items 1)) (select (items 2))))"},
      {"IF @@TRANCOUNT > 0 ROLLBACK", "(if (> @@TRANCOUNT 0) (rollback))"},
      {"if 1 = 1 select 1; else select 2;", "(if (= 1 1) (select (items 1)) (select (items 2)))"},
      {"begin tran; commit tran", "(begin-tran) (commit)"},
      {"BEGIN TRANSACTION t1 COMMIT TRANSACTION t1 begin tran rollback tran commit work",
       "(begin-tran t1) (commit t1) (begin-tran) (rollback) (commit)"},
      {"save tran s1 save transaction [two words] rollback tran @s rollback transaction s1",
       "(save-tran s1) (save-tran two words) (rollback @s) (rollback s1)"},
      {"exec('select 1')", "(exec 'select 1')"},
      {"EXECUTE ('select ' + '1' + @x)", "(exec (+ (+ 'select ' '1') @x))"},
      {"exec(@sql)", "(exec @sql)"},
      {"exec sp_who", "(exec-proc sp_who)"},
      {"exec dbo.sp_x 1, -2, N'a', @p = @v output, t",
       "(exec-proc dbo.sp_x 1 (- 2) N'a' (output (= @p @v)) 't')"},
      {"exec sp_help select 1", "(exec-proc sp_help) (select (items 1))"},
      {"print 'x' + 'y'", "(print (+ 'x' 'y'))"},
      {"declare @x int, @y as varchar(10) = 'a'", "(declare (@x int) (@y varchar(10) 'a'))"},
      {"set @x = @x + 1", "(set @x (+ @x 1))"},
      {"SET NOCOUNT ON", "(set NOCOUNT ON)"},
      {"set nocount off", "(set NOCOUNT OFF)"},
      {"set ansi_warnings on", "(set ANSI_WARNINGS ON)"},
      {"SET ANSI_NULLS ON SET QUOTED_IDENTIFIER ON", "(set ANSI_NULLS ON) (set QUOTED_IDENTIFIER ON)"},
      {"set ansi_padding, ansi_nulls, concat_null_yields_null on",
       "(set ANSI_PADDING,ANSI_NULLS,CONCAT_NULL_YIELDS_NULL ON)"},
      {"SET TEXTSIZE 2147483647", "(set TEXTSIZE 2147483647)"},
      {"set lock_timeout -1 set language us_english set dateformat ymd set rowcount 0",
       "(set LOCK_TIMEOUT -1) (set LANGUAGE us_english) (set DATEFORMAT ymd) (set ROWCOUNT 0)"},
      {"set language N'简体中文'", "(set LANGUAGE 简体中文)"},
      {"set transaction isolation level read committed",
       "(set TRANSACTION ISOLATION LEVEL READ COMMITTED)"},
      {"set statistics io on", "(set STATISTICS IO ON)"},
      {"set identity_insert dbo.t on", "(set IDENTITY_INSERT dbo.t ON)"},
      {"set implicit_transactions off", "(set IMPLICIT_TRANSACTIONS OFF)"},
  });
}

TEST(ParserBatch, SeparatorsAndComments) {
  expectTrees({
      {"", ""},
      {"   \n\t ", ""},
      {"-- only a comment", ""},
      {";", "(empty)"},
      {"select 1;;select 2", "(select (items 1)) (empty) (select (items 2))"},
      {"select 1 select 2", "(select (items 1)) (select (items 2))"},
      {"select 1 -- trailing\nselect 2", "(select (items 1)) (select (items 2))"},
      {"select /* a /* nested */ still comment */ 1", "(select (items 1))"},
      {"select 1/**/+/**/2", "(select (items (+ 1 2)))"},
      {"select 1--no newline at end", "(select (items 1))"},
      {"SeLeCt A FrOm T WhErE b Is NoT nUlL", "(select (items A) (from T) (where (notisnull b)))"},
      {"select 1 from t\r\nwhere a = 1\r\n", "(select (items 1) (from t) (where (= a 1)))"},
  });
}

TEST(ParserBatch, LinesOfStatementsAndExpressions) {
  auto result = tsql::parseBatch("select 1\n\n  select\n   a from t\r\n/*\n*/ print 'x'");
  auto& batch = std::get<tsql::Batch>(result);
  ASSERT_EQ(batch.statements.size(), 3u);
  EXPECT_EQ(batch.statements[0]->line, 1);
  EXPECT_EQ(batch.statements[1]->line, 3);
  EXPECT_EQ(batch.statements[1]->as<tsql::SelectStmt>()->query->items[0].expr->line, 4);
  EXPECT_EQ(batch.statements[2]->line, 6);
}

}  // namespace
