select 1 where {{1=1 or *20000}}1=0
