-- What FreeTDS's test programs expect of the server they run against, beside master: odbc/stats
-- creates its tables in a database named freetds_test.
CREATE DATABASE freetds_test
GO
