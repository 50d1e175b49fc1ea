select len(replicate('x', 9000)), datalength(replicate(N'ab', 5000)), datalength(space(2e9)),
       len(replicate(N'ab', 1e9)), len(replicate(cast('x' as varchar(max)), 300000000)),
       datalength(stuff(replicate('a', 8000), 1, 1, replicate('b', 8000))),
       datalength(replace(replicate('a', 8000), 'a', 'bb')), dateadd(day, 1, '9999-12-31')
