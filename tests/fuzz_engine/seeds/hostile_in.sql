select 1 where 1 in (0{{,1*100000}})
