-- Two account sets and the installed-version table, for the run driven through the real windows.
create database KVSystem
GO
use KVSystem
create table KA_VersionUpdate (cversionno varchar(20), cdate datetime)
insert into KA_VersionUpdate values ('8.21905', '2024-03-01'), ('8.21907', '2025-06-01')
GO
create database E2E_Normal
GO
use E2E_Normal
create table accinformation (ccaption varchar(50), cvalue varchar(100))
insert into accinformation values ('版本标志', '8.21907'), ('账套名称', '正常账套')
create table t_voucher (fid int, fnote varchar(200), fexplain nvarchar(100), fnumber varchar(30))
create table t_account (fid int, fname varchar(80))
GO
create database E2E_Problem
GO
use E2E_Problem
create table accinformation (ccaption varchar(50), cvalue varchar(100))
insert into accinformation values ('版本标志', '8.21905'), ('账套名称', '问题账套')
create table t_voucher (fid int, fnote varchar(1200), fexplain nvarchar(600), fnumber varchar(30))
create table t_account (fid int, fname varchar(40))
create table t_extra (fid int, fmemo varchar(2000))
GO
