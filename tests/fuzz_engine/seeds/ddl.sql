create table t (a int identity(1,1) primary key, b varchar(8000) null, c nchar(10) default N'x', d numeric(38,10))
create schema s
