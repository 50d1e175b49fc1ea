SET ANSI_NULLS ON
set textsize 2147483647 /* a /* b */ */ set ansi_padding, ansi_warnings on;
declare @x nvarchar(max) = N'中' -- c
if @x is not null begin print @x + 'a' end else select top (1) x = 1.5e3 union all select 0x0A
begin tran commit
create table t (id int identity(1,1) primary key, d decimal(10,2) not null default 0)
insert t (d) values (1), (-2)
update t set d = d * 2 where id in (select 1) delete from t where d not between 1 and 2
