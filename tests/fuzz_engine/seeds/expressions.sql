select cast('12.5' as decimal(9,2)) * 3, convert(varchar(10), getdate(), 120), len(N'账套 '), datalength('ab'),
       case when 1 = 1 then 'a' else 'b' end, substring('abcdef', 2, 3), coalesce(null, 2, 3), 1+2*3-4/2%3
