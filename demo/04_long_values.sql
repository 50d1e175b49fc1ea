-- Two account sets whose longer columns differ in what they hold: AIS20240101 is the normal one,
-- AIS20240102 the problem one. Some longer columns hold values that do not fit the normal
-- widths, some hold only short ones; there is a Chinese nvarchar column, a decimal one, one in a
-- table without a key and names that need quoting. "查看超长数据…" after a check shows them.
create database AIS20240101
GO
create database AIS20240102
GO
use AIS20240101
create table accinformation (ccaption varchar(50), cvalue varchar(100))
insert into accinformation values ('版本标志', '8.21906')
create table t_voucher (fid int primary key, fexplanation varchar(255), fpreparer varchar(30))
create table t_account (fid int primary key, fname varchar(80))
create table t_customer (fcode varchar(20) unique, fname nvarchar(40))
create table t_balance (fid int primary key, famount decimal(18,2))
create table t_note (fnote varchar(20))
create table t_stock (fid int primary key, fqty int, fdate smalldatetime)
create table [t]]o'p; 表 x] ([k]]ey] int primary key, [c]]'; 列 y] varchar(10))
GO
use AIS20240102
create table accinformation (ccaption varchar(50), cvalue varchar(100))
insert into accinformation values ('版本标志', '8.21906')
create table t_voucher (fid int primary key, fexplanation varchar(300), fpreparer varchar(30))
insert into t_voucher values (1, '收到货款', '张三')
insert into t_voucher values (2, replicate('a', 260), '李四')
insert into t_voucher values (3, replicate('摘', 140), '王五')
insert into t_voucher values (4, replicate('b', 250) + replicate(' ', 40), '赵六')
create table t_account (fid int primary key, fname varchar(100))
insert into t_account values (1, '库存现金')
insert into t_account values (2, replicate('c', 80))
create table t_customer (fcode varchar(20) unique, fname nvarchar(100))
insert into t_customer values ('C001', replicate(N'北', 41))
insert into t_customer values ('C002', replicate(N'京', 40))
insert into t_customer values ('C003', N'上海')
create table t_balance (fid int primary key, famount decimal(22,4))
insert into t_balance values (1, 12345678901234567.0000)
insert into t_balance values (2, 12.3450)
insert into t_balance values (3, 9999999999999999.9900)
insert into t_balance values (4, 100.5000)
create table t_note (fnote varchar(50))
insert into t_note values (replicate('n', 30))
insert into t_note values ('short')
create table t_stock (fid int primary key, fqty bigint, fdate datetime)
insert into t_stock values (1, 3000000000, '2024-01-31')
insert into t_stock values (2, 5, '2024-02-29')
create table [t]]o'p; 表 x] ([k]]ey] int primary key, [c]]'; 列 y] varchar(40))
insert into [t]]o'p; 表 x] values (7, '超过十个字节的值')
insert into [t]]o'p; 表 x] values (8, 'short')
GO
