-- Databases beside the server's own four, for the login window's listing: one name with blanks
-- around it, names in both cases, a Chinese name; and a table of eight rows whose cross joins
-- make listings of any power of eight.
create database [ 2024账套 ]
GO
create database Zeta
GO
create database alpha
GO
create database 演示账套
GO
use alpha
create table eight (name varchar(10))
insert into eight values ('a'), ('b'), ('c'), ('d'), ('e'), ('f'), ('g'), ('h')
GO
