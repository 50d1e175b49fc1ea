-- The product's system database: the installed versions, newest last. The check run reads the
-- highest cversionno as the installed edition ('8.21906' here).
CREATE DATABASE KVSystem
GO
USE KVSystem
GO
CREATE TABLE KA_VersionUpdate (
  cversionno varchar(20) NOT NULL,
  cversionname varchar(50) NULL,
  dupdatetime datetime NULL,
  coperator varchar(30) NULL
)
GO
INSERT INTO KA_VersionUpdate (cversionno, cversionname, dupdatetime, coperator) VALUES ('8.219', '初始安装', '2019-06-20 09:12:00', 'setup')
INSERT INTO KA_VersionUpdate (cversionno, cversionname, dupdatetime, coperator) VALUES ('8.21903', '升级', '2021-03-02 18:40:00', 'setup')
INSERT INTO KA_VersionUpdate (cversionno, cversionname, dupdatetime, coperator) VALUES ('8.21905', '升级', '2023-11-08 20:05:00', 'setup')
INSERT INTO KA_VersionUpdate (cversionno, cversionname, dupdatetime, coperator) VALUES ('8.21906', '补丁升级', '2025-01-15 21:30:00', 'setup')
GO
