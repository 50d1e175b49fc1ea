select 1 where (1=1 or 1=0) and not exists (select 1 from (select 1 as a) t where t.a in (select 2 union all select 3))
exec('select ''x'' + ''y''')
if 1 = 1 begin print 'yes' end else print 'no'
