use acct
select kmdm, kmmc, isnull(ye, 0) + 1 from kmb where jb = 1 and kmmc like N'%存%' order by kmdm desc
select count(*), sum(je), max(zy), min(rq) from pzb group by flag having count(*) > 0
