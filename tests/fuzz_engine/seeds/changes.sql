use acct
declare @n int = 3, @s nvarchar(10) = N'新'
insert into pzb (id, zy, je) select id + @n, zy + @s, je * 2 from pzb where flag = 1
update kmb set ye = ye - 1.5 where kmdm in ('1001', '1002', 'x')
delete from pzb where id between 2 and 4
select * into #t from kmb
drop table #t
